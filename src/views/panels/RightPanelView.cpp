/*
 * Keeps the side panel in step with the window state. Changes to the open panel, the selected tab
 * or the tab list all lead to refresh, which compares what should be shown with what the current
 * panel was built for and replaces the panel only if they differ. Closing takes the same path: it
 * only writes the state, and the change signal brings about the removal.
 */
#include "views/panels/RightPanelView.hpp"

#include "assistant/views/IntelligencePanel.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/panels/DeveloperPanel.hpp"
#include "views/panels/PageInfoPanel.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/DeveloperPanelContent.hpp"

#include <gtkmm/separator.h>

namespace quarn {

RightPanelView::RightPanelView(BrowserWindowState& state, AppEnvironment& environment)
    : Glib::ObjectBase("QuarnRightPanelView"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      state_(state),
      environment_(environment),
      header_(Gtk::Orientation::HORIZONTAL, 8) {
    set_name("right-panel");
    add_css_class("quarn-right-panel");
    set_hexpand(true);
    set_vexpand(true);

    header_.set_margin_start(14);
    header_.set_margin_end(14);
    header_.set_size_request(-1, 46);
    header_.set_valign(Gtk::Align::START);
    VeruText::setFont(title_, {.size = VeruText::headlineSize, .weight = VeruText::semibold});
    title_.set_valign(Gtk::Align::CENTER);
    title_.set_hexpand(true);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    header_.append(title_);
    closeButton_ = Gtk::make_managed<VeruIconButton>("xmark", tr("Close Panel"), false, std::nullopt, 24,
                                                     [this] { close(); });
    closeButton_->set_name("right-panel-close");
    closeButton_->set_valign(Gtk::Align::CENTER);
    header_.append(*closeButton_);
    append(header_);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("quarn-hairline");
    divider->add_css_class("veru-hairline");
    append(*divider);

    // Widgets are trackable: these connections end with the view.
    state_.rightPanel.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &RightPanelView::refresh)));
    // The tab list is watched besides the selection because refresh looks the tab up again each
    // time, and a change in the list can alter the answer while the selected ID stays the same.
    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &RightPanelView::refresh)));
    state_.tabs.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &RightPanelView::refresh)));
    refresh();
}

RightPanelView::~RightPanelView() = default;

void RightPanelView::close() {
    if (state_.rightPanel() != RightPanel::none) state_.rightPanel = RightPanel::none;
}

// The title is set before the comparison, so it is renewed even when the panel is kept.
void RightPanelView::refresh() {
    title_.set_text(DeveloperPanelContent::panelTitle(state_.rightPanel()));
    const auto tab = state_.selectedTab();
    Shown now{state_.rightPanel(), tab ? std::optional(tab->id) : std::nullopt};
    // Opening a background tab changes the list but neither panel kind nor selected tab, so the
    // panel and whatever the user did in it stay. shown_ starts empty, which lets the first call
    // through.
    if (shown_ == now) return;
    shown_ = now;

    // The box holds the managed panel, so removing it normally destroys it. The pointer is cleared
    // at once because the paths below may build no successor, and panel() must then return null.
    if (panel_) {
        remove(*panel_);
        panel_ = nullptr;
    }
    if (!tab) return;
    switch (now.kind) {
        case RightPanel::pageInfo: panel_ = Gtk::make_managed<PageInfoPanel>(tab, state_, environment_); break;
        case RightPanel::developer: panel_ = Gtk::make_managed<DeveloperPanel>(tab, state_); break;
        case RightPanel::intelligence: panel_ = Gtk::make_managed<IntelligencePanel>(tab, state_, environment_); break;
        case RightPanel::none: break;
    }
    if (panel_) {
        panel_->set_vexpand(true);
        append(*panel_);
    }
}

}  // namespace quarn
