/*
 * Shows a preview of a hovered link and offers actions on it. openPeek builds a model for the
 * link, starts its loading and publishes it in `peek`; closePeek cancels the model's task and
 * clears it again. orbitLinkActions copies the address out of the model into the menu actions, so
 * that an action still knows its link after it has closed the peek. The actions then work through
 * the window's own tab, split and canvas methods.
 */
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "canvas/CanvasController.hpp"
#include "design/AnimationTransaction.hpp"
#include "peek/LinkPreviewLoader.hpp"
#include "peek/PeekModel.hpp"
#include "peek/PreviewAddressRules.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

namespace quarn {

LinkPreviewSource* WindowEnvironment::peekPreviews() { return linkPreviews(); }

void BrowserWindowState::openPeek(const HoveredLink& link) {
    // The same address again keeps the preview that is already loading or loaded, instead of
    // starting over.
    if (peek() && peek()->url == link.url) return;
    if (peek()) peek()->task().cancel();

    auto model = PeekModel::create(link.url, link.text);
    // Only a page that is itself local may preview local addresses: a page
    // without a host (blank, data:, blob:, the results page) may not.
    const auto tab = selectedTab();
    // Without a selected tab the rule is asked with no address, just as for a tab that has none.
    const bool allowLocal = allowsLocalPreviews(tab ? tab->url() : std::nullopt);
    // Without a loader the model is still shown. It has no preview then, and linkTitle falls back
    // on the link's text or its address.
    if (auto* loader = environment.peekPreviews()) model->load(*loader, profile->isPrivate, allowLocal);

    peekLink = link;
    withAnimation(MotionToken::spring, [&] { peek = std::move(model); });
}

void BrowserWindowState::closePeek() {
    if (!peek()) return;
    // The task is reached through the model, so it must be cancelled while `peek` still holds one.
    peek()->task().cancel();
    withAnimation(MotionToken::quick, [&] { peek = nullptr; });
    peekLink = std::nullopt;
}

// Takes the first name that is not empty: the preview's title, the link's own text, the host. An
// address without a host is shown in full.
std::string BrowserWindowState::linkTitle(const PeekModel* model, const Url& address) {
    if (model) {
        const auto& state = model->state();
        if (state.preview && !state.preview->title.empty()) return state.preview->title;
        if (!model->linkText.empty()) return model->linkText;
    }
    if (!address.host().empty()) return address.host();
    return address.absoluteString();
}

std::vector<VeruMenuItem> BrowserWindowState::orbitLinkActions() {
    if (!peek()) return {};
    // A copy, because the actions run later and several of them clear `peek` before they use the
    // address.
    const Url address = peek()->url;
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();

    // Each action runs on the window as it is then, and not at all once it is gone.
    auto item = [&](const char* id, std::string title, const char* symbol,
                    std::function<void(BrowserWindowState&)> body) {
        return VeruMenuItem{id, std::move(title), symbol, false, true, [weak, body = std::move(body)] {
                                if (auto self = weak.lock()) body(*self);
                            }};
    };
    // A tab in the background right after the selected tab, in its group.
    auto openBehind = [address](BrowserWindowState& self) {
        // The selected tab is looked up when the action runs. With none selected, openTab gets no
        // opener and puts the tab at the end of the list.
        return self.openTab(address, false, self.selectedTab(), nullptr);
    };

    std::vector<VeruMenuItem> actions;
    actions.push_back(item("open", tr("Open"), "arrow.up.forward", [address](BrowserWindowState& self) {
        self.closePeek();
        if (auto tab = self.selectedTab()) tab->load(address, false);
    }));
    actions.push_back(item("newtab", tr("New Tab"), "plus.square.on.square", [openBehind](BrowserWindowState& self) {
        self.closePeek();
        openBehind(self);
        self.toast = tr("Opened in a background tab");
    }));
    actions.push_back(item("compare", tr("Compare"), "rectangle.split.2x1", [openBehind](BrowserWindowState& self) {
        self.closePeek();
        // openBehind leaves its new tab unselected, as openSplit needs it: a tab that is already
        // selected is refused there as a partner.
        self.openSplit(openBehind(self));
    }));
    actions.push_back(item("canvas", tr("To Canvas"), "plus.rectangle.on.rectangle", [address](BrowserWindowState& self) {
        // The model is read before closePeek clears it at the end. If there is none any more, the
        // description stays empty and the title comes from the address.
        const auto model = self.peek();
        const auto& state = model ? model->state() : PeekModel::State{};
        std::string description;
        if (model && state.phase == PeekModel::Phase::loaded && state.preview)
            description = state.preview->summary.empty() ? state.preview->excerpt : state.preview->summary;
        const std::string title = linkTitle(model.get(), address);
        auto controller = self.canvasController();
        std::optional<CanvasCard> added;
        controller->mutate([&](CanvasBoard& board) {
            added = board.addCard(CanvasCard::Kind::link, title, description, address.absoluteString(), std::nullopt,
                                  std::nullopt);
        });
        // addCard may return nothing. Then no card is selected, nothing is saved and no message
        // appears, but the peek closes all the same.
        if (added) {
            controller->selection = std::set<Uuid>{added->id};
            controller->saveNow();
            self.toast = fillFormat(tr("Added to canvas “%s”"), {controller->board().name});
        }
        self.closePeek();
    }));
    const auto selected = selectedTab();
    // Offered only while the selected tab is in a group, and labelled with that group's name. The
    // new tab joins the group because openTab copies the opener's group.
    if (auto group = selected ? groupOfTab(selected->groupID()) : std::nullopt) {
        actions.push_back(item("group", group->name, "square.stack.3d.up", [openBehind](BrowserWindowState& self) {
            self.closePeek();
            openBehind(self);
        }));
    }
    actions.push_back(item("copy", tr("Copy Link"), "doc.on.doc", [address](BrowserWindowState& self) {
        if (auto* handle = self.window()) handle->copyText(address.absoluteString());
        self.toast = tr("Link copied");
        self.closePeek();
    }));
    return actions;
}

}  // namespace quarn
