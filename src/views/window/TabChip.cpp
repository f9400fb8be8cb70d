/*
 * Draws one tab as a widget around a VeruTab child and turns pointer input into calls on the
 * window state. Signals of the tab and the window lead to refresh() for texts, pin, accent and
 * badge, to refreshSelection(), or to refreshIcon(). preview_ takes the hover events and, through
 * showsPreview, tells showPreview() when to open or close the popover; dragging, opening the menu
 * and becoming selected dismiss it. The chip measures, allocates and draws the child itself, and
 * it holds the popover and the menu as hand-parented children made on first use.
 */
#include "views/window/TabChip.hpp"

#include "design/AnimationTransaction.hpp"
#include "design/Veru.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruTab.hpp"
#include "design/components/VeruWidgets.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/TabMenu.hpp"
#include "views/window/TabPreview.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabChipModel.hpp"
#include "windows/TabDragPayload.hpp"
#include "views/window/TabDropTarget.hpp"

#include <gdkmm/contentprovider.h>
#include <gdkmm/texture.h>
#include <gtkmm/widgetpaintable.h>

namespace quarn {

namespace {

constexpr int kRingSide = 13;
constexpr double kRingThickness = 1.8;
constexpr double kFaviconSize = 16;
// The drop indicator: a bar in the gap before the chip.
constexpr float kIndicatorWidth = 2.5f;
constexpr float kIndicatorShift = 3;

// The preview's popover stands on the opaque background token: a popover is
// a surface of its own that may have no alpha channel.
std::string previewStyle() {
    std::string css;
    // One sheet carries the colours of both schemes, each under the class of its scheme, so a
    // switch of scheme needs no new style.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string scope = scheme == ColorScheme::dark ? ".veru-dark" : ".veru-light";
        const std::string fill = Veru::background.resolve(scheme).css();
        const std::string edge = Veru::hairline.resolve(scheme).css();
        css += scope + " popover.quarn-tab-preview-popover > contents { background-color: " + fill +
               "; color: " + Veru::primary.resolve(scheme).css() + "; border: 1px solid " + edge + "; }\n";
        css += scope + " popover.quarn-tab-preview-popover > arrow { background-color: " + fill +
               "; border-color: " + edge + "; }\n";
    }
    css += "popover.quarn-tab-preview-popover > contents { border-radius: 12px; padding: 0; }\n";
    return css;
}

// Gives an empty pointer for a null image and for an image that is not a TextureImage, as the cast
// yields null in both cases. The true passed to wrap() takes an extra reference, so releasing the
// result leaves the image's own one intact.
Glib::RefPtr<Gdk::Paintable> paintableOf(const std::shared_ptr<const Image>& image) {
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture) return {};
    return Glib::wrap(texture->texture(), true);
}

std::optional<DynamicColor> accentOf(const BrowserTab& tab, const BrowserWindowState& state) {
    // The test is for presence, not value, so palette index 0 counts as an accent too.
    if (auto index = TabChipModel::accentIndex(tab, state)) return DynamicColor::fixed(Veru::paletteColor(*index));
    return std::nullopt;
}

}  // namespace

TabChip::TabChip(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state,
                 std::shared_ptr<VeruTabNamespace> tabNamespace, Scheduler& scheduler)
    : Glib::ObjectBase("QuarnTabChip"), tab_(std::move(tab)), state_(state), preview_(scheduler) {
    // One element for assistive technology: the chip is the button; the icon
    // and title are hidden, the close button stays reachable.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    installViewStyle("TabChip", previewStyle());
    add_css_class("quarn-tab-chip");

    icon_ = Gtk::make_managed<Gtk::Box>();
    ring_ = Gtk::make_managed<VeruProgressIndicator>(tab_->progress(), VeruProgressIndicator::Style::ring,
                                                     kRingThickness, "");
    ring_->set_size_request(kRingSide, kRingSide);
    favicon_ = Gtk::make_managed<Favicon>(paintableOf(tab_->favicon()), tab_->displayTitle(), kFaviconSize);
    icon_->append(*ring_);
    icon_->append(*favicon_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    // Starting with isSelected() already applied makes the first refreshSelection() find no
    // difference, so a new chip appears without the selection animation.
    component_ = Gtk::make_managed<VeruTab>(
        VeruTab::Options{
            .title = tab_->displayTitle(),
            .isSelected = isSelected(),
            .isPinned = tab_->isPinned(),
            .accent = accentOf(*tab_, state_),
            .badge = TabChipModel::badgeSymbol(*tab_, state_),
            .tabNamespace = std::move(tabNamespace),
            .showsClose = true,
            .closeLabel = TabChipModel::closeLabel(*tab_),
            .onClose =
                [this] {
                    // Closing the tab may destroy this chip and tab_ with it; the local pointer
                    // keeps the tab alive until closeTab() returns.
                    auto tab = tab_;
                    state_.closeTab(tab);
                },
        },
        *icon_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(component_->titleLabel().gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    component_->insert_at_end(*this);
    VeruWidgets::unparentChildrenOnDestroy(*this);

    // A single click anywhere but the close button selects the tab.
    click_ = Gtk::GestureClick::create();
    click_->set_button(GDK_BUTTON_PRIMARY);
    click_->signal_released().connect([this](int presses, double, double) {
        // The second release of a double click arrives with presses at 2 and is ignored.
        if (presses == 1) state_.selectTab(tab_);
    });
    add_controller(click_);

    menuClick_ = Gtk::GestureClick::create();
    menuClick_->set_button(GDK_BUTTON_SECONDARY);
    menuClick_->signal_pressed().connect([this](int, double x, double y) {
        // Claiming the press denies it to the other gestures along its way, so a parent's
        // secondary-click gesture does not act as well.
        menuClick_->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu(x, y);
    });
    add_controller(menuClick_);

    hover_ = Gtk::EventControllerMotion::create();
    hover_->signal_enter().connect([this](double, double) { preview_.setHovering(true, isSelected()); });
    hover_->signal_leave().connect([this] { preview_.setHovering(false, isSelected()); });
    add_controller(hover_);
    preview_.showsPreview.signalChanged().connect(
        sigc::track_obj([this](bool shown) { showPreview(shown); }, *this));

    dragSource_ = Gtk::DragSource::create();
    dragSource_->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    dragSource_->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            Glib::Value<Glib::ustring> payload;
            payload.init(payload.value_type());
            payload.set(tabDragPayload(*tab_));
            return Gdk::ContentProvider::create(payload);
        },
        false);
    dragSource_->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag>&) {
        preview_.popoverDismissed();
        // The icon is held at its middle: a component 180 by 30 gets the hot spot (90, 15).
        dragSource_->set_icon(Gtk::WidgetPaintable::create(*component_), component_->get_width() / 2,
                              component_->get_height() / 2);
    });
    add_controller(dragSource_);

    // The chip's own methods do not write targeted_; the flag is handed over here and read in
    // snapshot_vfunc().
    dropTarget_ = makeTabDropTarget(*this, targeted_, state_, tab_->id);
    add_controller(dropTarget_);

    // The generic parameter lets one lambda serve signals of different value types. this-> is
    // needed here and below because the local names hide the methods.
    auto refresh = [this](const auto&) { this->refresh(); };
    auto refreshIcon = [this](const auto&) { this->refreshIcon(); };
    // The tab and the window can outlive the chip, so track_obj drops each slot when the chip is
    // destroyed.
    tab_->title.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->url.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->isPinned.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->groupID.signalChanged().connect(sigc::track_obj(refresh, *this));
    // Loading signals go to refreshIcon() alone, so progress steps do not rewrite labels, tooltip
    // and accessible texts.
    tab_->isLoading.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    tab_->progress.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    tab_->favicon.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    tab_->webView.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    state_.splitTabID.signalChanged().connect(sigc::track_obj(refresh, *this));
    state_.groups.signalChanged().connect(sigc::track_obj(refresh, *this));
    state_.selectedTabID.signalChanged().connect(
        sigc::track_obj([this](const auto&) { refreshSelection(); }, *this));

    this->refresh();
    this->refreshIcon();
}

// component_, the popover and the menu were parented by hand, and GTK requires such children to be
// unparented before their parent is finalized.
TabChip::~TabChip() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

bool TabChip::isSelected() const { return TabChipModel::isSelected(*tab_, state_); }

bool TabChip::showsProgress() const { return ring_->get_visible(); }

void TabChip::refresh() {
    const std::string title = tab_->displayTitle();
    component_->setTitle(title);
    component_->setPinned(tab_->isPinned());
    component_->setAccent(accentOf(*tab_, state_));
    component_->setBadge(TabChipModel::badgeSymbol(*tab_, state_));
    component_->closeButton().set_tooltip_text(TabChipModel::closeLabel(*tab_));
    gtk_accessible_update_property(GTK_ACCESSIBLE(component_->closeButton().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   TabChipModel::closeLabel(*tab_).c_str(), -1);
    favicon_->setFallback(title);

    const std::string help = TabChipModel::helpTag(*tab_, state_);
    // set_tooltip_text() switches the tooltip on again by itself, so only the empty case needs the
    // flag.
    if (help.empty()) {
        set_has_tooltip(false);
    } else {
        set_tooltip_text(help);
    }
    accessibleLabel_ = TabChipModel::accessibilityLabel(*tab_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibleLabel_.c_str(), -1);
    refreshSelection();
}

void TabChip::refreshSelection() {
    const bool selected = isSelected();
    // Set ahead of the early return: on the first call the component already matches, and the
    // accessible state would otherwise stay unset.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    if (selected == component_->options().isSelected) return;
    // The selection plate glides with the row's animation.
    withAnimation(VeruEnvironment::animation(*this, MotionToken::spring),
                  [&] { component_->setSelected(selected); });
    // A chip that became selected shows no preview.
    if (selected) preview_.popoverDismissed();
}

void TabChip::refreshIcon() {
    const bool loading = tab_->isLoading();
    ring_->set_visible(loading);
    favicon_->set_visible(!loading);
    if (loading) {
        ring_->setProgress(tab_->progress());
    } else {
        // A favicon that arrives during loading is not applied until isLoading turns false, whose
        // signal runs this method again and reads the current image.
        favicon_->setImage(paintableOf(tab_->favicon()));
        favicon_->set_opacity(TabChipModel::iconOpacity(*tab_));
    }
}

void TabChip::showPreview(bool shown) {
    if (!shown) {
        // The popover is hidden, not destroyed, so later showings reuse it and a set pointer does
        // not mean that it is visible.
        if (previewPopover_) previewPopover_->popdown();
        return;
    }
    if (!previewPopover_) {
        previewPopover_ = Gtk::make_managed<Gtk::Popover>();
        previewPopover_->add_css_class("quarn-tab-preview-popover");
        previewPopover_->set_position(Gtk::PositionType::BOTTOM);
        // An autohide popover would grab input; without the grab the chip still gets the leave
        // event that reports the end of hovering to preview_.
        previewPopover_->set_autohide(false);
        previewPopover_->set_can_focus(false);
        previewPopover_->set_child(*Gtk::make_managed<TabPreview>(tab_));
        previewPopover_->signal_closed().connect([this] { preview_.popoverDismissed(); });
        previewPopover_->set_parent(*this);
    }
    previewPopover_->popup();
}

void TabChip::openMenu(double x, double y) {
    preview_.popoverDismissed();
    if (!menu_) {
        // shared_from_this() requires the window state to be owned by a shared_ptr, otherwise it
        // throws. The menu made here is kept for later openings.
        menu_ = Gtk::make_managed<TabMenu>(tab_, state_.shared_from_this());
        menu_->set_parent(*this);
    }
    menu_->popupAt(x, y);
}

void TabChip::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                            int& minimumBaseline, int& naturalBaseline) const {
    component_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void TabChip::size_allocate_vfunc(int width, int height, int baseline) {
    component_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    // GTK does not place hand-parented popovers along with their parent; present() makes an open
    // one follow the chip's new allocation.
    if (previewPopover_ && previewPopover_->get_visible()) previewPopover_->present();
    if (menu_ && menu_->get_visible()) menu_->present();
}

void TabChip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(*component_, snapshot);
    if (!targeted_) return;
    const auto color = Veru::accent.resolve(VeruAppearance::schemeOf(*this));
    // The bar covers x from -3 to -0.5, outside the chip's own area, so the chip must not clip its
    // overflow. The radius of half the width, 1.25, rounds its ends fully.
    const graphene_rect_t bar = GRAPHENE_RECT_INIT(-kIndicatorShift, 0, kIndicatorWidth, static_cast<float>(get_height()));
    VeruDrawing::fill(snapshot->gobj(), bar, kIndicatorWidth / 2, color);
}

}  // namespace quarn
