/*
 * Ties a window to its canvas board: it creates the board's controller on first demand, builds the
 * callbacks through which a canvas screen acts on the window, and puts the selected page on the
 * board as a card. These paths share the one controller the window keeps. Callbacks that can run
 * later hold the window weakly and do nothing to it once it has gone. At the end closeCanvas
 * writes what is pending and then cuts the controller off from the window.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Scheduler.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasHost.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SafetyRules.hpp"
#include "tabs/WebPage.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

namespace quarn {

std::shared_ptr<CanvasController> BrowserWindowState::canvasController() {
    if (canvasController_) return canvasController_;
    auto controller = std::make_shared<CanvasController>(profile->canvas, environment.scheduler());

    // After a save: tell the library views and ask for a sync when the board
    // travels, or when the mirror still holds canvas records that may need
    // to follow (a board that stopped synchronising, a deleted one).
    std::weak_ptr<CanvasController> weakController = controller;
    // The controller owns this callback, so a strong pointer to it in the capture would keep it
    // alive for good; the window, which owns the controller, is held weakly for the same reason.
    std::weak_ptr<BrowserWindowState> weakWindow = weak_from_this();
    controller->onChange = [weakController, weakWindow] {
        auto window = weakWindow.lock();
        auto owner = weakController.lock();
        const bool synced = owner && owner->board().isSynced;
        if (!window) return;
        // With an unsynced board and no live canvas records nothing is asked for; with three
        // records left in the mirror the sync still goes out.
        if (!synced && window->environment.liveSyncRecordCount("canvas") == 0) return;
        // The application's request also raises the library revision.
        window->environment.requestSync(kCanvasSyncDelay);
    };
    canvasController_ = std::move(controller);
    return canvasController_;
}

// Read once when a host is made, so a host already handed out keeps its answer when the user signs
// in or changes the setting.
bool BrowserWindowState::canSyncCanvas() const {
    return environment.isSignedIn() && environment.settings().syncEnabled && !profile->isPrivate &&
           environment.isDefaultContext(*profile);
}

CanvasHost BrowserWindowState::makeCanvasHost() {
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    CanvasHost host;
    host.currentPage = [weak]() -> std::optional<CanvasHost::Page> {
        auto self = weak.lock();
        auto tab = self ? self->selectedTab() : nullptr;
        // A tab without an address has no page to offer, just like no tab.
        if (!tab || !tab->url()) return std::nullopt;
        return CanvasHost::Page{tab->displayTitle(), tab->url()->absoluteString()};
    };
    host.open = [weak](const Url& address) {
        auto self = weak.lock();
        if (!self) return;
        self->openTab(address, true, nullptr, nullptr);
        self->closeOverlay();
    };
    // In a private window capture stays unset, so users of the host have to test it before
    // calling.
    if (!profile->isPrivate)
        host.capture = [weak](CanvasHost::CaptureDone done) {
            auto self = weak.lock();
            // The caller is answered even when the window has gone, so it is not left waiting for
            // a picture.
            if (!self) {
                done(std::nullopt);
                return;
            }
            self->capturePNG(std::move(done));
        };
    host.exportMarkdown = [weak](const std::string& markdown, const std::string& boardName) {
        if (auto self = weak.lock()) self->exportCanvas(markdown, boardName);
    };
    host.canSync = canSyncCanvas();
    host.dismiss = [weak] {
        if (auto self = weak.lock()) self->closeOverlay();
    };
    return host;
}

void BrowserWindowState::capturePNG(std::function<void(std::optional<std::string>)> done) {
    auto tab = selectedTab();
    auto page = tab ? tab->webView() : nullptr;
    if (!page) {
        done(std::nullopt);
        return;
    }
    page->snapshotPNG([done = std::move(done)](std::optional<std::string> data) {
        // An empty picture counts as a failed one, so a receiver that gets data can rely on it
        // having bytes.
        if (data && data->empty()) data.reset();
        done(std::move(data));
    });
}

void BrowserWindowState::exportCanvas(const std::string& markdown, const std::string& boardName) {
    auto* handle = window();
    if (!handle) return;
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    handle->chooseSaveLocation(
        {sanitizedFileName(boardName + ".md"), WindowHandle::FileType::markdown},
        [weak, markdown](std::optional<std::filesystem::path> path) {
            auto self = weak.lock();
            if (!path || !self) return;
            // writeAtomically gives a true value on failure, hence the negation.
            const bool written = !files::writeAtomically(*path, markdown);
            // Told from a task of its own, after the panel has gone.
            self->environment.scheduler().post([weak, written] {
                if (auto window = weak.lock())
                    window->toast = tr(written ? "Canvas exported." : "The canvas could not be exported.");
            });
        });
}

void BrowserWindowState::addToCanvas() {
    auto tab = selectedTab();
    if (!tab || !tab->url()) return;
    // A copy, so the card's kind, text and address come from one address even if the tab moves on
    // meanwhile.
    const Url address = *tab->url();
    auto controller = canvasController();

    std::string text;
    if (address.scheme() == kSearchScheme) {  // Url keeps schemes lower-cased
        auto query = searchQueryFromURL(address);
        text = fillFormat(tr("Quarn Search: %s"), {query ? query->first : std::string()});
    }
    // Judged by the address alone: one with the extension pdf makes a pdf card, while a PDF served
    // under another extension makes a tab card.
    const auto kind = CanvasController::addressExtension(address) == "pdf" ? CanvasCard::Kind::pdf
                                                                            : CanvasCard::Kind::tab;
    std::optional<CanvasCard> added;
    // added is filled through a reference and read right after, which relies on mutate running the
    // function before it returns.
    controller->mutate([&](CanvasBoard& board) {
        added = board.addCard(kind, tab->displayTitle(), text, address.absoluteString(), std::nullopt, std::nullopt);
    });
    if (!added) return;
    // The new card replaces the previous selection, and the board is written at once instead of
    // waiting for a pending save.
    controller->selection = std::set<Uuid>{added->id};
    controller->saveNow();
    toast = fillFormat(tr("Added to canvas “%s”"), {controller->board().name});
}

void BrowserWindowState::flushCanvas() {
    if (canvasController_ && canvasController_->isSavePending()) canvasController_->saveNow();
}

// The flush comes first, while onChange is still set, so the last pending save can still ask for a
// sync. The controller itself is kept, and later saves through it still work.
void BrowserWindowState::closeCanvas() {
    if (!canvasController_) return;
    flushCanvas();
    // Saves after the window closed (its screen's own leave, a capture that
    // arrives late) ask nothing of the application, which may be going too.
    canvasController_->onChange = nullptr;
}

}  // namespace quarn
