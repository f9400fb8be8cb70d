/*
 * Mirrors a menu model into a second one that holds only titles at first, so that the bar costs
 * little until a menu is opened. setModel, and later any change of the top-level items, leads to
 * showTitles, which makes one empty menu for each title. The first press or F10 calls build, which
 * fills them all; from then on a change in a submenu refills just its copy. Entries of menus_ and
 * items of source_ share one index, on which fill relies.
 */
#include "views/app/WindowMenuBar.hpp"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/window.h>

namespace quarn {

namespace {

// A copy of item `index` of `model`: every attribute, and links to the same menus.
Glib::RefPtr<Gio::MenuItem> copyOf(const Glib::RefPtr<Gio::MenuModel>& model, int index) {
    // The C call returns a new reference, and Glib::wrap takes it over without adding one.
    return Glib::wrap(g_menu_item_new_from_model(model->gobj(), index));
}

}  // namespace

WindowMenuBar::WindowMenuBar() : shown_(Gio::Menu::create()) {
    add_css_class("quarn-window-menu-bar");
    bar_ = Gtk::make_managed<Gtk::PopoverMenuBar>(shown_);
    bar_->set_hexpand(true);
    append(*bar_);
    set_visible(false);

    // Seen before the bar's item opens its menu: the entries are there when it does.
    auto press = Gtk::EventControllerLegacy::create();
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            const auto type = event->get_event_type();
            if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::TOUCH_BEGIN) build();
            // The press is only watched; false lets it go on to the item that opens the menu.
            return false;
        },
        false);
    bar_->add_controller(press);
}

WindowMenuBar::~WindowMenuBar() {
    // The slots hold this bar, while the model may live on with other owners and still emit.
    for (auto& connection : sourceConnections_) connection.disconnect();
}

void WindowMenuBar::setModel(const Glib::RefPtr<Gio::MenuModel>& model) {
    if (model == source_) return;
    source_ = model;
    showTitles();
}

void WindowMenuBar::showTitles() {
    // The old slots go first: they carry places in menus_, which is about to be cleared.
    for (auto& connection : sourceConnections_) connection.disconnect();
    sourceConnections_.clear();
    menus_.clear();
    shown_ = Gio::Menu::create();
    if (source_) {
        sourceConnections_.push_back(source_->signal_items_changed().connect([this](int, int, int) { showTitles(); }));
        for (int index = 0; index < source_->get_n_items(); ++index) {
            auto menu = Gio::Menu::create();
            // An item without a submenu gets an entry too, or the later indexes would shift.
            menus_.push_back(menu);
            // The title with its attributes (the action that tells a menu opened among them).
            auto title = copyOf(source_, index);
            if (auto submenu = source_->get_item_link(index, Gio::MenuModel::Link::SUBMENU)) {
                // Replaces the copied link to the model's own submenu; with that link left in, the
                // bar would make every entry at once.
                title->set_link(G_MENU_LINK_SUBMENU, menu);
                sourceConnections_.push_back(submenu->signal_items_changed().connect(
                    [this, at = menus_.size() - 1](int, int, int) {
                        if (built_) fill(at);
                    }));
            }
            shown_->append_item(title);
            if (built_) fill(menus_.size() - 1);
        }
    }
    // Handed over when complete, so the bar sees one new model and not a change for each title.
    bar_->set_menu_model(shown_);
    set_visible(source_ && source_->get_n_items() > 0);
}

void WindowMenuBar::build() {
    if (built_) return;
    built_ = true;
    for (size_t index = 0; index < menus_.size(); ++index) fill(index);
}

void WindowMenuBar::fill(size_t index) {
    auto& menu = menus_[index];
    // The menu object stays the same and only its items change, so the bar's popover keeps
    // following it.
    menu->remove_all();
    auto submenu = source_->get_item_link(static_cast<int>(index), Gio::MenuModel::Link::SUBMENU);
    if (!submenu) return;
    // Item by item, not as one section: the model's sections keep their dividers.
    for (int item = 0; item < submenu->get_n_items(); ++item) menu->append_item(copyOf(submenu, item));
}

void WindowMenuBar::handleMenuKeyIn(Gtk::Window& window) {
    window.set_handle_menubar_accel(false);
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const auto modifiers = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                                       Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                                       Gdk::ModifierType::META_MASK | Gdk::ModifierType::HYPER_MASK;
            // Caps Lock and Num Lock are not in the mask, so F10 works with them on, while
            // Shift+F10 passes through.
            if (keyval != GDK_KEY_F10 || (state & modifiers) != Gdk::ModifierType{}) return false;
            GtkWidget* first = gtk_widget_get_first_child(GTK_WIDGET(bar_->gobj()));
            if (!first || !bar_->get_mapped()) return false;
            build();
            // The bar's item opens its menu when activated, as GTK does on F10.
            gtk_widget_activate(first);
            return true;
        },
        false);
    window.add_controller(keys);
}

}  // namespace quarn
