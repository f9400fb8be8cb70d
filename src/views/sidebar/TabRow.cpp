/*
 * Builds the widgets and input controllers of one tab's row and keeps them in step with the tab
 * and the window state. Signals lead to two methods: refresh for the title, selection, split mark
 * and tooltips, and refreshIcon for the spinner, favicon and suspended mark. Clicks, the close
 * button and the menu act on the window state or the tab menu, and what they change comes back
 * through the signals. The drop target shares the targeted_ flag with snapshot_vfunc, which draws
 * the landing bar from it.
 */
#include "views/sidebar/TabRow.hpp"

#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruWidgets.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/TabMenu.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabDragPayload.hpp"
#include "views/window/TabDropTarget.hpp"

#include <gdkmm/contentprovider.h>
#include <gtkmm/widgetpaintable.h>

namespace quarn {

namespace {

constexpr double kIconSide = 16;
constexpr float kIndicatorHeight = 2;

// Gives an empty pointer for a null image or one that is not a TextureImage; the favicon widget
// then has no picture to show. The true makes the wrapper take a reference of its own, so the
// texture outlives the image if need be.
Glib::RefPtr<Gdk::Paintable> paintableOf(const std::shared_ptr<const Image>& image) {
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture) return {};
    return Glib::wrap(texture->texture(), true);
}

}  // namespace

TabRow::TabRow(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, bool inGroup)
    : Glib::ObjectBase("QuarnTabRow"), tab_(std::move(tab)), state_(state), inGroup_(inGroup) {
    add_css_class("quarn-tab-row");
    // GTK refuses a new role once the accessible object is realized, so it is set before anything
    // else can realize it.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    if (inGroup) setPadding(groupIndent, 0, 0, 0);

    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_margin_start(8);
    line->set_margin_end(8);
    line->set_size_request(-1, static_cast<int>(height));
    line->set_valign(Gtk::Align::CENTER);

    auto* icon = Gtk::make_managed<Gtk::Box>();
    icon->set_size_request(static_cast<int>(kIconSide), static_cast<int>(kIconSide));
    icon->set_valign(Gtk::Align::CENTER);
    // Spinner and favicon share one 16-pixel frame and refreshIcon shows one of them at a time, so
    // the title does not shift when loading starts or ends. The spinner's size, 16 × 0.6 = 9.6, is
    // cut to 9 by the cast.
    spinner_ = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 1.5);
    // A small spinner, 0.6 of the icon, in the middle of the icon's frame.
    spinner_->set_size_request(static_cast<int>(kIconSide * 0.6), static_cast<int>(kIconSide * 0.6));
    spinner_->set_hexpand(true);
    spinner_->set_halign(Gtk::Align::CENTER);
    spinner_->set_valign(Gtk::Align::CENTER);
    favicon_ = Gtk::make_managed<Favicon>(paintableOf(tab_->favicon()), tab_->displayTitle(), kIconSide);
    icon->append(*spinner_);
    icon->append(*favicon_);
    line->append(*icon);

    title_ = &VeruText::label(tab_->displayTitle(), {.size = 12.5});
    // The title takes the width left over and is cut with an ellipsis, so the marks and the close
    // button keep their room.
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    title_->set_single_line_mode(true);
    title_->set_hexpand(true);
    title_->set_xalign(0);
    line->append(*title_);

    suspendedMark_ = Gtk::make_managed<VeruSymbolView>("moon.zzz", 9);
    suspendedMark_->setColor(Veru::tertiary);
    suspendedMark_->set_tooltip_text(tr("Suspended to save memory"));
    suspendedMark_->set_valign(Gtk::Align::CENTER);
    line->append(*suspendedMark_);
    splitMark_ = Gtk::make_managed<VeruSymbolView>("rectangle.split.2x1", 9);
    splitMark_->setColor(Veru::secondary);
    splitMark_->set_valign(Gtk::Align::CENTER);
    line->append(*splitMark_);

    close_ = Gtk::make_managed<Gtk::Button>();
    close_->add_css_class("flat");
    close_->add_css_class("quarn-tab-row-close");
    close_->set_name("tab-row-close");
    auto* xmark = Gtk::make_managed<VeruSymbolView>("xmark", 8.5);
    xmark->set_size_request(static_cast<int>(kIconSide), static_cast<int>(kIconSide));
    close_->set_child(*xmark);
    close_->set_valign(Gtk::Align::CENTER);
    close_->set_visible(false);
    // The local pointer keeps the tab alive until closeTab returns, whatever becomes of this row
    // and its member meanwhile.
    close_->signal_clicked().connect([this] {
        auto tab = tab_;
        state_.closeTab(tab);
    });
    line->append(*close_);

    row_ = Gtk::make_managed<HoverRow>(isSelected(), 8, *line);
    setChild(row_);

    click_ = Gtk::GestureClick::create();
    click_->set_button(GDK_BUTTON_PRIMARY);
    // The count is 1 for the first release of a double click and 2 for the second, so a double
    // click selects the tab once.
    click_->signal_released().connect([this](int presses, double, double) {
        if (presses == 1) state_.selectTab(tab_);
    });
    add_controller(click_);

    menuClick_ = Gtk::GestureClick::create();
    menuClick_->set_button(GDK_BUTTON_SECONDARY);
    menuClick_->signal_pressed().connect([this](int, double x, double y) {
        // Claiming the press denies it to the other gestures that follow the same sequence, so
        // nothing further up also answers it.
        menuClick_->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu(x, y);
    });
    add_controller(menuClick_);

    hover_ = Gtk::EventControllerMotion::create();
    hover_->signal_enter().connect([this](double, double) { setHovering(true); });
    hover_->signal_leave().connect([this] { setHovering(false); });
    add_controller(hover_);

    dragSource_ = Gtk::DragSource::create();
    dragSource_->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    // The payload travels as a plain string value, the type that the free area in TabsPanel
    // accepts. The trailing false connects this handler ahead of the default one, so that its
    // provider is the one used.
    dragSource_->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            Glib::Value<Glib::ustring> payload;
            payload.init(payload.value_type());
            payload.set(tabDragPayload(*tab_));
            return Gdk::ContentProvider::create(payload);
        },
        false);
    dragSource_->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag>&) {
        // The picture shows row_ alone, without the landing bar, which this widget draws itself.
        // The hot spot is the middle: a row of 240 by 30 is held at (120, 15).
        dragSource_->set_icon(Gtk::WidgetPaintable::create(*row_), get_width() / 2, get_height() / 2);
    });
    add_controller(dragSource_);

    // targeted_ is passed to the drop target, and no method of this class writes it;
    // snapshot_vfunc and isTargeted only read it.
    dropTarget_ = makeTabDropTarget(*this, targeted_, state_, tab_->id);
    add_controller(dropTarget_);

    // The generic parameter lets one lambda serve signals of different value types; the value is
    // ignored, since both methods read the tab afresh. The tab and the window state can outlive
    // the row, hence track_obj.
    auto refresh = [this](const auto&) { this->refresh(); };
    auto refreshIcon = [this](const auto&) { this->refreshIcon(); };
    tab_->title.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->url.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->isLoading.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    tab_->favicon.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    tab_->webView.signalChanged().connect(sigc::track_obj(refreshIcon, *this));
    // Every row hears every selection; only the rows it concerns redraw.
    auto refreshIfConcerned = [this](const std::optional<Uuid>& now) {
        // Three cases need a redraw: the row whose id is the new one, the row still drawn as
        // selected, and the row with the split mark. When the selection moves from A to B, B
        // matches by id and A by shownSelected_; isSelected would not find A, as the state has
        // already moved on. The same test serves both signals.
        if (now == tab_->id || shownSelected_ || splitMark_->get_visible()) this->refresh();
    };
    state_.selectedTabID.signalChanged().connect(sigc::track_obj(refreshIfConcerned, *this));
    state_.splitTabID.signalChanged().connect(sigc::track_obj(refreshIfConcerned, *this));
    this->refresh();
    this->refreshIcon();
}

TabRow::~TabRow() {
    // The menu was attached with set_parent, so no container releases it; GTK complains about a
    // widget finalized with children still attached.
    VeruWidgets::unparentPopovers(*this);
}

// With no tab selected the id is an empty optional, which equals no tab's id.
bool TabRow::isSelected() const { return state_.selectedTabID() == tab_->id; }

bool TabRow::showsSuspendedMark() const { return suspendedMark_->get_visible(); }

bool TabRow::showsSplitMark() const { return splitMark_->get_visible(); }

void TabRow::refresh() {
    const std::string title = tab_->displayTitle();
    const bool selected = isSelected();
    // Remembers what is on screen, so that the next selection change finds this row when it loses
    // the selection.
    shownSelected_ = selected;
    title_->set_text(title);
    VeruText::setStyle(*title_, selected ? VeruText::Style::primary : VeruText::Style::secondary);
    row_->setSelected(selected);
    favicon_->setFallback(title);
    splitMark_->set_visible(state_.splitTabID() == tab_->id);

    // Setting a tooltip asks the display where the pointer is: only when it changes.
    const std::string closeLabel = trFormat("Close %s", {title});
    // raw() compares the bytes of the two strings, without the locale rules that Glib::ustring
    // applies.
    if (close_->get_tooltip_text().raw() != closeLabel) close_->set_tooltip_text(closeLabel);
    // The button holds only a symbol, so a screen reader needs this label to name it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, closeLabel.c_str(),
                                   -1);
    if (auto address = tab_->url()) {
        const std::string text = address->absoluteString();
        if (get_tooltip_text().raw() != text) set_tooltip_text(text);
    } else if (get_has_tooltip()) {
        set_has_tooltip(false);
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

// While the tab loads, the hidden favicon is left alone; the end of loading changes isLoading,
// which calls this again and fetches the current picture and opacity. The suspended mark is set in
// either case.
void TabRow::refreshIcon() {
    const bool loading = tab_->isLoading();
    spinner_->set_visible(loading);
    spinner_->setSpinning(loading);
    favicon_->set_visible(!loading);
    const bool suspended = tab_->isSuspended();
    if (!loading) {
        favicon_->setImage(paintableOf(tab_->favicon()));
        favicon_->set_opacity(suspended ? suspendedIconOpacity : 1);
    }
    suspendedMark_->set_visible(suspended);
}

// A hidden button takes no room, so the title gets its width back when the pointer leaves.
void TabRow::setHovering(bool hovering) {
    hovering_ = hovering;
    close_->set_visible(hovering);
}

void TabRow::openMenu(double x, double y) {
    // The menu is built on first use and then kept, so rows whose menu is never opened do without
    // one. shared_from_this needs the window state to be owned by a shared_ptr, and throws
    // otherwise.
    if (!menu_) {
        menu_ = Gtk::make_managed<TabMenu>(tab_, state_.shared_from_this());
        menu_->set_parent(*this);
    }
    menu_->popupAt(x, y);
}

// GTK leaves it to the parent of a popover to present it on allocation; without this an open menu
// would not follow the row when it moves or changes size.
void TabRow::size_allocate_vfunc(int width, int height, int baseline) {
    VeruBin::size_allocate_vfunc(width, height, baseline);
    if (menu_ && menu_->get_visible()) menu_->present();
}

// Replaces the base drawing so that the bar can go on top of the row: the row first, then the bar
// if a drag is over it.
void TabRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(*row_, snapshot);
    if (!targeted_) return;
    // Where the dragged tab will land: before this row.
    const auto area = contentArea(get_width(), get_height());
    const auto color = Veru::accent.resolve(VeruAppearance::schemeOf(*this));
    const graphene_rect_t bar = GRAPHENE_RECT_INIT(static_cast<float>(area.get_x()), 0,
                                                   static_cast<float>(area.get_width()), kIndicatorHeight);
    VeruDrawing::fill(snapshot->gobj(), bar, kIndicatorHeight / 2, color);
}

}  // namespace quarn
