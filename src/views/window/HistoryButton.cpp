/*
 * Wraps an icon button whose primary click runs a given callback and whose secondary click opens a
 * menu of history entries. Each opening asks for the items anew and stores them in shown_, and a
 * menu entry carries just its index into that list. Choosing an entry activates the "go" action,
 * which looks the index up in shown_ and passes the item to the pick callback.
 */
#include "views/window/HistoryButton.hpp"

#include "design/components/VeruIconButton.hpp"
#include "windows/presenters/HistoryMenu.hpp"
#include "windows/presenters/ToolbarItems.hpp"

#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>

namespace quarn {

HistoryButton::HistoryButton(std::string symbol, std::string label,
                             std::function<std::vector<BackForwardItem>()> items, std::function<void()> primary,
                             std::function<void(const BackForwardItem&)> pick)
    : items_(std::move(items)), pick_(std::move(pick)), menu_(Gio::Menu::create()) {
    button_ = Gtk::make_managed<VeruIconButton>(std::move(symbol), std::move(label), false, std::nullopt,
                                                ToolbarItems::fixedButtonSize, std::move(primary));
    append(*button_);

    actions_ = Gio::SimpleActionGroup::create();
    // The "i" declares a 32-bit integer parameter, which must match the Variant<int> read in the
    // handler and written in buildMenu().
    auto go = Gio::SimpleAction::create("go", Glib::VariantType("i"));
    go->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        const int index = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(parameter).get();
        // An action can be activated with any number, so the index is checked: with three entries,
        // -1 and 3 are ignored.
        if (index < 0 || static_cast<size_t>(index) >= shown_.size()) return;
        // The entry is copied: picking may rebuild the list.
        const BackForwardItem item = shown_[static_cast<size_t>(index)];
        if (pick_) pick_(item);
    });
    actions_->add_action(go);
    insert_action_group(actionGroupName, actions_);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // Claimed, so the title row around the button does not open the window menu too.
    secondary->signal_pressed().connect([this, gesture = secondary.get()](int, double, double) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu();
    });
    button_->add_controller(secondary);
}

// The box lets its children go, the popover included.
HistoryButton::~HistoryButton() = default;

void HistoryButton::setEnabled(bool enabled) { button_->set_sensitive(enabled); }

// shown_ and the menu are filled in the same order, since the index is their one link. The
// Gio::Menu is emptied and refilled in place, so the popover made on it follows without being
// replaced.
void HistoryButton::buildMenu() {
    shown_ = HistoryMenu::entries(items_ ? items_() : std::vector<BackForwardItem>{});
    menu_->remove_all();
    for (size_t index = 0; index < shown_.size(); ++index) {
        auto entry = Gio::MenuItem::create(HistoryMenu::entryTitle(shown_[index]), "");
        entry->set_action_and_target(std::string(actionGroupName) + ".go",
                                     Glib::Variant<int>::create(static_cast<int>(index)));
        menu_->append_item(entry);
    }
}

void HistoryButton::openMenu() {
    buildMenu();
    // This check needs the fresh list, so it comes after buildMenu(); an empty history opens
    // nothing.
    if (shown_.empty()) return;
    // Made when the menu first opens: most buttons never open one.
    if (!popover_) {
        popover_ = Gtk::make_managed<Gtk::PopoverMenu>(menu_);
        popover_->set_has_arrow(false);
        popover_->set_position(Gtk::PositionType::BOTTOM);
        // As a child of this box, the popover finds the "history" action group when it looks up
        // through its parents.
        popover_->set_parent(*this);
    }
    popover_->popup();
}

}  // namespace quarn
