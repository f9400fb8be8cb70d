/*
 * Turns pointer input on a list row into a plain click or a context menu built from callbacks. One
 * gesture feeds both: a secondary press leads to openMenu, a single primary release to click.
 * openMenu asks for the entries, publishes them as numbered actions in the row's own group and
 * shows a menu model that refers to them. The group and the popover are made once and reused by
 * later menus.
 */
#include "views/sidebar/LibraryRow.hpp"

#include "design/components/VeruWidgets.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>

namespace quarn {

LibraryRow::LibraryRow(Gtk::Widget& content, Click click, Menu menu)
    : Glib::ObjectBase("QuarnLibraryRow"),
      HoverRow(false, 6, content),
      click_(std::move(click)),
      menu_(std::move(menu)) {
    // As the box it used to be, for assistive technologies.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    // One gesture for both buttons: lists make rows by the dozen in a frame.
    clicks_ = Gtk::GestureClick::create();
    // Button 0 lets the gesture hear every button, so each handler checks the current button
    // itself.
    clicks_->set_button(0);
    clicks_->signal_pressed().connect([this](int, double x, double y) {
        if (!menu_ || clicks_->get_current_button() != GDK_BUTTON_SECONDARY) return;
        clicks_->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu(x, y);
    });
    clicks_->signal_released().connect([this](int presses, double, double) {
        // A double click runs the callback once: its second release arrives with presses at 2 and
        // is dropped.
        if (presses != 1 || clicks_->get_current_button() != GDK_BUTTON_PRIMARY) return;
        const auto modifiers = clicks_->get_current_event_state();
        const bool ctrl = (modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
        this->click(ctrl);
    });
    add_controller(clicks_);
}

LibraryRow::~LibraryRow() {
    // A popover attached with set_parent has to be unparented before its parent widget is
    // finalized.
    VeruWidgets::unparentPopovers(*this);
}

void LibraryRow::click(bool ctrlHeld) const {
    if (click_) click_(ctrlHeld);
}

bool LibraryRow::chooseMenuItem(const std::string& title) const {
    // Only the first entry with the title runs, at once rather than in an idle. One with an empty
    // run still counts as found.
    for (const auto& item : menuItems())
        if (item.title == title) {
            if (item.run) item.run();
            return true;
        }
    return false;
}

void LibraryRow::openMenu(double x, double y) {
    const auto items = menuItems();
    if (items.empty()) return;
    auto model = Gio::Menu::create();
    auto section = Gio::Menu::create();
    // Made with the first menu: lists make many rows at once and most never open one.
    if (!actions_) {
        actions_ = Gio::SimpleActionGroup::create();
        insert_action_group("row", actions_);
    }
    // Names start again at item-0 for each menu, so without this a shorter menu would leave old
    // actions and their callbacks behind.
    for (const auto& name : actions_->list_actions()) actions_->remove_action(name);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string name = "item-" + std::to_string(i);
        // After the menu has closed: the entry may take this row away.
        actions_->add_action(name, [run = items[i].run] {
            Glib::signal_idle().connect_once([run] {
                if (run) run();
            });
        });
        // A section is closed only once it has entries, so a flag on the first entry adds no empty
        // section. With A, B and a flagged C the model gets A and B, then C.
        if (items[i].startsSection && section->get_n_items() > 0) {
            model->append_section(section);
            section = Gio::Menu::create();
        }
        section->append(items[i].title, "row." + name);
    }
    model->append_section(section);
    if (!popover_) {
        popover_ = Gtk::make_managed<Gtk::PopoverMenu>();
        popover_->set_has_arrow(false);
        popover_->set_parent(*this);
    }
    popover_->set_menu_model(model);
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    popover_->set_pointing_to(at);
    popover_->popup();
}

}  // namespace quarn
