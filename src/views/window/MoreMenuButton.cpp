/*
 * Puts a fixed set of commands behind an icon button. The constructor turns each command into an
 * action and a menu entry that are tied together by the command's raw name, and activating one
 * runs the command on the window state. Enabled states live in the actions and not in the menu, so
 * refreshEnabled() updates entries without rebuilding anything.
 */
#include "views/window/MoreMenuButton.hpp"

#include "design/components/VeruIconButton.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/MoreMenu.hpp"
#include "windows/presenters/ToolbarItems.hpp"

#include <gtkmm/popovermenu.h>

namespace quarn {

// The state is kept as a reference and used by later clicks, so it must outlive this widget.
MoreMenuButton::MoreMenuButton(BrowserWindowState& state)
    : state_(state), menu_(Gio::Menu::create()), actions_(Gio::SimpleActionGroup::create()) {
    add_css_class("quarn-more-menu");
    button_ = Gtk::make_managed<VeruIconButton>("ellipsis", MoreMenu::label(), false, std::nullopt,
                                                ToolbarItems::fixedButtonSize, [this] { openMenu(); });
    append(*button_);

    // One section per group: the menu draws the dividers between sections.
    for (const auto group : MoreMenu::groups()) {
        auto section = Gio::Menu::create();
        for (const CommandID command : group) {
            const std::string name(rawValue(command));
            auto action = Gio::SimpleAction::create(name);
            action->signal_activate().connect(
                [this, command](const Glib::VariantBase&) { state_.performCommand(command); });
            actions_->add_action(action);
            // The entry names its action with the group prefix, while the group itself stores it
            // without one. refreshEnabled() looks it up by the bare name.
            section->append(title(command), std::string(actionGroupName) + "." + name);
        }
        menu_->append_section(section);
    }
    insert_action_group(actionGroupName, actions_);
    refreshEnabled();
}

// The box lets its children go, the popover included.
MoreMenuButton::~MoreMenuButton() = default;

void MoreMenuButton::refreshEnabled() {
    for (const auto group : MoreMenu::groups())
        for (const CommandID command : group) {
            auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(std::string(rawValue(command))));
            if (action) action->set_enabled(state_.canPerformCommand(command));
        }
}

void MoreMenuButton::openMenu() {
    // Done before the popover shows, so that the entries match what the window can do at this
    // moment.
    refreshEnabled();
    // The menu's widgets are made when it first opens: most windows never open it.
    if (!popover_) {
        popover_ = Gtk::make_managed<Gtk::PopoverMenu>(menu_);
        popover_->set_has_arrow(false);
        popover_->set_position(Gtk::PositionType::BOTTOM);
        // Lines the popover up with the button's end edge, so a wide menu extends back towards the
        // start side.
        popover_->set_halign(Gtk::Align::END);
        // The parent link also lets the entries reach the "more" actions inserted on this widget.
        popover_->set_parent(*this);
    }
    popover_->popup();
}

}  // namespace quarn
