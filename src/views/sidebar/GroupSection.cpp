/*
 * Lays out a tab group's header and turns its controls into requests to the window state. The
 * header keeps its own copy of the group and does not change it: collapsing, recolouring and
 * renaming each alter a fresh copy and pass that to updateGroup, while ungrouping and closing go
 * through removeGroup by id. The labels, symbol and colour are therefore those the header was made
 * with. The context menu reaches the same actions through the action group installed on the
 * header, and renaming swaps the name and count for an entry in place.
 */
#include "views/sidebar/GroupSection.hpp"

#include "design/components/VeruWidgets.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/TabsPanelContent.hpp"
#include "windows/presenters/WorkspaceEdits.hpp"

#include <gtkmm/drawingarea.h>

namespace quarn {

namespace {

constexpr int kDotSide = 8;

}  // namespace

GroupSection::GroupSection(TabGroup group, size_t tabCount, BrowserWindowState& state)
    : Glib::ObjectBase("QuarnGroupSection"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL, 6),
      group_(std::move(group)),
      state_(state) {
    add_css_class("quarn-group-section");
    set_margin_top(8);
    set_margin_start(2);
    set_margin_end(2);

    toggle_ = Gtk::make_managed<Gtk::Button>();
    toggle_->add_css_class("flat");
    toggle_->set_name("group-collapse");
    chevron_ = Gtk::make_managed<VeruSymbolView>(collapseSymbol(), 9);
    chevron_->setColor(Veru::secondary);
    chevron_->set_size_request(12, -1);
    toggle_->set_child(*chevron_);
    // Names what a click will do, not the present state: a collapsed group offers Expand. The
    // button shows only a symbol, so the same text is also given to screen readers below.
    const std::string toggleLabel = group_.isCollapsed ? tr("Expand group") : tr("Collapse group");
    toggle_->set_tooltip_text(toggleLabel);
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   toggleLabel.c_str(), -1);
    toggle_->signal_clicked().connect([this] {
        TabGroup copy = group_;
        copy.isCollapsed = !copy.isCollapsed;
        state_.updateGroup(copy);
    });
    append(*toggle_);

    auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
    dot->set_content_width(kDotSide);
    dot->set_content_height(kDotSide);
    dot->set_valign(Gtk::Align::CENTER);
    const Rgba color = Veru::paletteColor(group_.paletteIndex());
    // The colour is captured by value, so drawing does not depend on group_.
    dot->set_draw_func([color](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
        // The smaller side sets the radius, which keeps the dot round in any allocation: at 8 by 8
        // it is centred on 4, 4 with radius 4.
        cr->arc(width / 2.0, height / 2.0, std::min(width, height) / 2.0, 0, 2 * G_PI);
        cr->fill();
    });
    append(*dot);

    name_ = &VeruText::label(group_.name, {.size = 12, .weight = VeruText::semibold});
    name_->set_ellipsize(Pango::EllipsizeMode::END);
    append(*name_);
    count_ = &VeruText::label(std::to_string(tabCount), {.size = 11}, VeruText::Style::secondary);
    append(*count_);

    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_placeholder_text(tr("Group name"));
    field_->set_has_frame(false);
    field_->set_hexpand(true);
    field_->signal_activate().connect([this] { commitRename(); });
    append(*field_);

    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    append(*space);

    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action("rename", [this] { beginRename(); });
    // The parameter is the index counted from 0, stored in colorIndex as it comes.
    actions_->add_action_with_parameter("color", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& value) {
        TabGroup copy = group_;
        copy.colorIndex = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get();
        state_.updateGroup(copy);
    });
    // The flag is what sets the two removals apart: false for Ungroup Tabs, true for Close Group.
    actions_->add_action("ungroup", [this] { state_.removeGroup(group_.id, false); });
    actions_->add_action("close", [this] { state_.removeGroup(group_.id, true); });
    // Installed on the header itself, since the popover is its child and looks its actions up
    // through its parents.
    insert_action_group(actionPrefix, actions_);

    menuModel_ = Gio::Menu::create();
    const std::string prefix = std::string(actionPrefix) + ".";
    menuModel_->append(tr("Rename…"), prefix + "rename");
    auto colors = Gio::Menu::create();
    // Titles count from 1 and targets from 0, so the first entry shows colorTitle(1) and sends 0.
    for (int i = 0; i < WorkspaceEdits::colorCount; ++i) {
        auto item = Gio::MenuItem::create(WorkspaceEdits::colorTitle(i + 1), "");
        item->set_action_and_target(prefix + "color", Glib::Variant<int>::create(i));
        colors->append_item(item);
    }
    menuModel_->append_submenu(tr("Color"), colors);
    menuModel_->append(tr("Ungroup Tabs"), prefix + "ungroup");
    menuModel_->append(tr("Close Group"), prefix + "close");

    menuClick_ = Gtk::GestureClick::create();
    menuClick_->set_button(GDK_BUTTON_SECONDARY);
    menuClick_->signal_pressed().connect([this](int, double x, double y) {
        menuClick_->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu(x, y);
    });
    add_controller(menuClick_);

    // Must come after the widgets are made: it uses field_, name_ and count_, which have no value
    // until then.
    showRenaming(false);
}

GroupSection::~GroupSection() {
    // The menu was attached with set_parent, so the box does not remove it on its own, and GTK
    // expects a widget to have no children left when it is finalized.
    VeruWidgets::unparentPopovers(*this);
}

std::string GroupSection::collapseSymbol() const { return group_.isCollapsed ? "chevron.right" : "chevron.down"; }

void GroupSection::openMenu(double x, double y) {
    // The popover is made at the first opening and used again after that; only the point it aims
    // at changes.
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(menuModel_);
        menu_->set_has_arrow(false);
        menu_->set_parent(*this);
    }
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

// Fills the field from the group each time, so text left from an earlier rename is not carried
// over. The field is shown before it takes the focus, as a hidden widget cannot hold it.
void GroupSection::beginRename() {
    field_->set_text(group_.name);
    showRenaming(true);
    field_->grab_focus();
}

void GroupSection::commitRename() {
    // Outside a rename the field's text is empty or stale and must not become the name.
    if (!renaming_) return;
    const TabGroup renamed = TabsPanelContent::renamedGroup(group_, field_->get_text().raw());
    showRenaming(false);
    // The state is told last, so nothing of this header is used after the update has run.
    state_.updateGroup(renamed);
}

// The one place that sets renaming_ and the visibility, which keeps the flag and the widgets in
// agreement.
void GroupSection::showRenaming(bool renaming) {
    renaming_ = renaming;
    field_->set_visible(renaming);
    name_->set_visible(!renaming);
    count_->set_visible(!renaming);
}

}  // namespace quarn
