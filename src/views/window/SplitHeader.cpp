/*
 * Builds a bar of controls for one tab and keeps it in step with that tab. The constructor makes
 * the widgets, then connects five of the tab's signals to refresh(), which takes a new
 * SplitHeaderContent from the tab and copies it into them. Navigation buttons act on the tab at
 * once, while the swap and close buttons put their work on the window state off to the main loop's
 * idle time. The background is painted in snapshot_vfunc() beneath the children.
 */
#include "views/window/SplitHeader.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/SplitHeaderContent.hpp"

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>
#include <sigc++/adaptors/track_obj.h>

namespace quarn {

namespace {

constexpr int kSpacing = 4;
constexpr int kPadding = 8;
constexpr double kBackgroundOpacity = 0.6;

}  // namespace

SplitHeader::SplitHeader(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, kSpacing), tab_(std::move(tab)), state_(state) {
    add_css_class("quarn-split-header");
    set_size_request(-1, static_cast<int>(SplitHeaderContent::height));
    set_vexpand(false);

    // The buttons act on the pane's own tab, never on the window's selected one.
    std::weak_ptr<BrowserTab> weak = tab_;
    // The click handler holds the tab weakly, so a button does not prolong the tab's life, and a
    // click after the tab has gone does nothing.
    auto onTab = [weak](void (*act)(BrowserTab&)) {
        return [weak, act] {
            if (auto tab = weak.lock()) act(*tab);
        };
    };
    auto button = [](const char* symbol, const char* label, std::function<void()> action) {
        auto* made = Gtk::make_managed<VeruIconButton>(symbol, tr(label), false, std::nullopt,
                                                       SplitHeaderContent::buttonSize, std::move(action));
        made->set_valign(Gtk::Align::CENTER);
        return made;
    };
    back_ = button("chevron.left", "Back", onTab(&SplitHeaderContent::goBack));
    forward_ = button("chevron.right", "Forward", onTab(&SplitHeaderContent::goForward));
    reload_ = button("arrow.clockwise", "Reload Page", onTab(&SplitHeaderContent::reload));
    security_ = Gtk::make_managed<VeruSymbolView>("magnifyingglass", VeruText::captionSize);
    security_->setColor(Veru::secondary);
    security_->set_valign(Gtk::Align::CENTER);
    place_ = &VeruText::label("", {.size = VeruText::calloutSize});
    place_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    place_->set_single_line_mode(true);
    place_->set_valign(Gtk::Align::CENTER);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    // Swapping and closing rebuild the panes, this header included: they run
    // once the click is over, unless the header has gone by then.
    auto onWindow = [this](void (*act)(BrowserWindowState&)) {
        return [this, act] {
            // track_obj ties the idle slot to the header: act reaches state_ through this, which
            // would dangle if the header were destroyed before the idle call ran.
            Glib::signal_idle().connect_once(sigc::track_obj([this, act] { act(state_); }, *this));
        };
    };
    swap_ = button("arrow.left.arrow.right", "Swap Split Panes", onWindow(&SplitHeaderContent::swap));
    close_ = button("xmark", "Close Split View", onWindow(&SplitHeaderContent::close));

    for (Gtk::Widget* item : std::initializer_list<Gtk::Widget*>{back_, forward_, reload_, security_, place_, spacer,
                                                                 swap_, close_})
        append(*item);
    // The padding sits on the outer items, not on the box: snapshot_vfunc() fills the box's own
    // area, and a margin around it would leave the edges unpainted.
    back_->set_margin_start(kPadding);
    close_->set_margin_end(kPadding);

    // hide() drops the new value each signal carries, since refresh() reads the tab itself.
    // mem_fun on a trackable widget also ends the connections when the header is destroyed, though
    // the tab may live on.
    auto changed = sigc::hide(sigc::mem_fun(*this, &SplitHeader::refresh));
    tab_->canGoBack.signalChanged().connect(changed);
    tab_->canGoForward.signalChanged().connect(changed);
    tab_->security.signalChanged().connect(changed);
    tab_->url.signalChanged().connect(changed);
    tab_->title.signalChanged().connect(changed);
    refresh();
}

void SplitHeader::refresh() {
    const auto content = SplitHeaderContent::make(*tab_);
    back_->set_sensitive(content.canGoBack);
    forward_->set_sensitive(content.canGoForward);
    security_->setSymbol(content.securitySymbol);
    place_->set_text(content.placeText);
}

void SplitHeader::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()),
                                                      static_cast<float>(get_height()));
    const Rgba fill = Veru::canvas.resolve(VeruAppearance::schemeOf(*this)).opacity(kBackgroundOpacity);
    // Filling first and calling the base class last puts the children on top of the translucent
    // colour; the other way round it would veil them.
    VeruDrawing::fill(snapshot->gobj(), bounds, 0, fill);
    Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace quarn
