/*
 * Builds a window's sidebar column once, in the constructor, and then keeps it in step with the
 * window through two signals. A panel button only writes the panel to the window state; the change
 * signal leads to showPanel, which marks the buttons, asks the factory for a view and hands it to
 * the transition slot. A change of the profiles leads to refreshBadge, which rebuilds the badge
 * when it differs from the one shown.
 */
#include "views/sidebar/SidebarView.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/sidebar/SidebarPanelFactory.hpp"
#include "views/sidebar/WorkspaceSwitcher.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtkmm/separator.h>

namespace quarn {

namespace {

constexpr double kButtonSize = 28;

// Symbols of the panel buttons, in the panels' order.
constexpr std::array<const char*, 7> kPanelSymbols = {
    "square.on.square", "bookmark", "clock", "eyeglasses", "laptopcomputer.and.iphone", "note.text", "tray.full",
};

}  // namespace

SidebarView::SidebarView(BrowserWindowState& state, AppEnvironment& environment)
    : Glib::ObjectBase("QuarnSidebarView"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      environment_(environment),
      badgeBox_(Gtk::Orientation::HORIZONTAL),
      buttonRow_(Gtk::Orientation::HORIZONTAL) {
    // With no minimum width of their own from the theme, the seven buttons can share a narrow row
    // evenly.
    installViewStyle("SidebarView", "box.quarn-sidebar-buttons > button { min-width: 0; }\n");
    add_css_class("quarn-sidebar");
    set_spacing(0);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Sidebar").c_str(), -1);

    // 1. The badge strip: the badge at the trailing end, the height given.
    topStrip_.add_css_class("quarn-sidebar-top-strip");
    // An overlay child does not add to the strip's height, so a badge taller than a small inset is
    // cut off here instead of being drawn over the switcher.
    topStrip_.set_overflow(Gtk::Overflow::HIDDEN);
    topStrip_.set_child(stripSpace_);
    badgeBox_.set_spacing(6);
    badgeBox_.set_halign(Gtk::Align::END);
    badgeBox_.set_valign(Gtk::Align::CENTER);
    badgeBox_.set_margin_end(12);
    topStrip_.add_overlay(badgeBox_);
    append(topStrip_);

    // 2. The workspace switcher.
    switcher_ = Gtk::make_managed<WorkspaceSwitcher>(state_);
    switcher_->set_margin_start(10);
    switcher_->set_margin_end(10);
    switcher_->set_margin_bottom(8);
    append(*switcher_);

    // 3. One button per panel, sharing the row's width.
    buttonRow_.add_css_class("quarn-sidebar-buttons");
    buttonRow_.set_spacing(2);
    buttonRow_.set_homogeneous(true);
    buttonRow_.set_margin_start(10);
    buttonRow_.set_margin_end(10);
    buttonRow_.set_margin_bottom(6);
    for (const auto& panelCase : enumCases(SidebarPanel{})) {
        // The enum value picks both the symbol and the slot in buttons_, so the two arrays of
        // seven must follow the enum's order. The click handler captures this copy, not the loop
        // variable.
        const SidebarPanel panel = panelCase.value;
        auto* button = Gtk::make_managed<VeruIconButton>(
            kPanelSymbols[static_cast<size_t>(panel)], title(panel), state_.sidebarPanel() == panel, std::nullopt,
            kButtonSize, [this, panel] {
                // The panel already shown is not written again.
                if (state_.sidebarPanel() != panel) state_.sidebarPanel = panel;
            });
        button->set_hexpand(true);
        button->set_halign(Gtk::Align::FILL);
        button->set_name(std::string("sidebar-panel-") + std::string(rawValue(panel)));
        // A panel whose view is still to come is not offered.
        button->set_sensitive(SidebarPanelFactory::has(panel));
        buttons_[static_cast<size_t>(panel)] = button;
        buttonRow_.append(*button);
    }
    append(buttonRow_);

    // 4. The hairline.
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("quarn-hairline");
    divider->add_css_class("veru-hairline");
    append(*divider);

    // 5. The panel.
    content_ = Gtk::make_managed<TransitionSlot>();
    content_->add_css_class("quarn-sidebar-content");
    content_->set_vexpand(true);
    content_->set_hexpand(true);
    append(*content_);

    // The window state and the environment are only referenced here and can outlive the view;
    // track_obj ends the connections when the view is destroyed, so the lambdas never run with a
    // dead this.
    state_.sidebarPanel.signalChanged().connect(sigc::track_obj([this](SidebarPanel) { showPanel(true); }, *this));
    environment_.profiles.signalChanged().connect(
        sigc::track_obj([this](const std::vector<Profile>&) { refreshBadge(); }, *this));

    // The strip is 46 high until setTopInset is called again. showPanel comes last because it
    // needs the buttons and the content slot, and it does not animate, as there is no earlier
    // panel to leave.
    setTopInset(46);
    refreshBadge();
    showPanel(false);
}

SidebarView::~SidebarView() = default;

// A width of -1 leaves the width unconstrained. The cast drops fractions: an inset of 46.8 gives
// 46.
void SidebarView::setTopInset(double inset) { stripSpace_.set_size_request(-1, static_cast<int>(inset)); }

VeruTransition SidebarView::panelTransition(const MotionPolicy& policy) {
    VeruTransition transition = VeruTransition::opacity();
    transition.offsetY = policy.reduceMotion ? 0 : panelRise;
    return transition;
}

void SidebarView::refreshBadge() {
    const SidebarBadge badge = SidebarBadge::forWindow(*state_.profile, environment_.profiles());
    // With no badge shown, badgeLabel_ is null and the work below runs again, which only clears an
    // empty box.
    if (badgeLabel_ && badge == badge_) return;
    badge_ = badge;
    while (Gtk::Widget* child = badgeBox_.get_first_child()) badgeBox_.remove(*child);
    // The loop above has removed the label from its box, so the old pointer must not be used any
    // more.
    badgeLabel_ = nullptr;
    if (badge.kind == SidebarBadge::Kind::none) return;

    const bool isPrivate = badge.kind == SidebarBadge::Kind::privateWindow;
    // A private window has a fixed color; otherwise the badge's color index picks one from the
    // palette.
    const Rgba color = isPrivate ? Veru::violet : Veru::paletteColor(badge.colorIndex);
    const int weight = isPrivate ? VeruText::semibold : VeruText::medium;
    auto* symbol = Gtk::make_managed<VeruSymbolView>(badge.symbol, VeruText::captionSize);
    symbol->setColor(DynamicColor::fixed(color));
    badgeBox_.append(*symbol);
    badgeLabel_ = &VeruText::label(badge.text, {.size = VeruText::captionSize, .weight = weight});
    VeruText::setFixedColor(*badgeLabel_, color.red, color.green, color.blue, color.alpha);
    badgeBox_.append(*badgeLabel_);
}

// Reads the panel from the state rather than from the signal, so the constructor and the signal
// handler share one path.
void SidebarView::showPanel(bool animated) {
    const SidebarPanel panel = state_.sidebarPanel();
    for (const auto& panelCase : enumCases(SidebarPanel{}))
        buttons_[static_cast<size_t>(panelCase.value)]->setActive(panelCase.value == panel);
    // shownPanel_ starts as tabs, so the first call for tabs already finds the panels equal; only
    // the null panelView_ lets that view be built. The buttons are marked before this return, so
    // they are right even when the view stays.
    if (panelView_ && panel == shownPanel_) return;
    shownPanel_ = panel;

    const MotionPolicy policy = VeruEnvironment::policy(*this);
    // A sidebar that is not on screen swaps its view at once, without an animation nobody would
    // see.
    const MotionAnimation animation =
        animated && get_mapped() ? VeruEnvironment::animation(*this, MotionToken::standard) : MotionAnimation::none();
    // This may be null, and the slot is then given null in place of a view. The old view's pointer
    // is overwritten here, before the slot lets that view go.
    panelView_ = SidebarPanelFactory::make(panel, state_, environment_);
    if (panelView_) {
        panelView_->set_hexpand(true);
        panelView_->set_vexpand(true);
    }
    content_->setChild(panelView_, panelTransition(policy), animation);
}

}  // namespace quarn
