/*
 * Builds a tab's context menu as a Gio menu model and a matching action group, both made anew from
 * TabMenuModel's items on each rebuild. The recursive fill walks the items and gives each entry an
 * action whose name links the two through the shared prefix. popupAt rebuilds first, then points
 * the popover and opens it. The tab and window are held weakly, so once either is gone a rebuild
 * gives an empty model.
 */
#include "views/window/TabMenu.hpp"

#include "design/Veru.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabMenuModel.hpp"

#include <glibmm/main.h>

#include <string>

namespace quarn {

namespace {

// A popover is a surface of its own that may have no alpha channel, so the
// menu stands on the opaque background token rather than a material.
std::string menuStyle() {
    // The colour rules are written once under each scheme's class, so a change of scheme needs no
    // new style sheet. Sizes are the same in both and follow once, unscoped.
    std::string css;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string scope = scheme == ColorScheme::dark ? ".veru-dark" : ".veru-light";
        css += scope + " popover.quarn-tab-menu > contents { background-color: " +
               Veru::background.resolve(scheme).css() + "; color: " + Veru::primary.resolve(scheme).css() +
               "; border: 1px solid " + Veru::hairline.resolve(scheme).css() + "; }\n";
        css += scope + " popover.quarn-tab-menu > arrow { background-color: " + Veru::background.resolve(scheme).css() +
               "; border-color: " + Veru::hairline.resolve(scheme).css() + "; }\n";
        css += scope + " popover.quarn-tab-menu modelbutton:hover, " + scope +
               " popover.quarn-tab-menu modelbutton:selected { background-color: " +
               Veru::hoverFill.resolve(scheme).css() + "; }\n";
        css += scope + " popover.quarn-tab-menu separator { background-color: " + Veru::hairline.resolve(scheme).css() +
               "; }\n";
    }
    css += "popover.quarn-tab-menu > contents { border-radius: 10px; padding: 5px; }\n"
           "popover.quarn-tab-menu modelbutton { border-radius: 6px; min-height: 24px; padding: 2px 10px; "
           "font-size: 13px; }\n"
           "popover.quarn-tab-menu modelbutton:disabled { opacity: 0.45; }\n"
           "popover.quarn-tab-menu separator { margin: 4px 6px; min-height: 1px; }\n";
    return css;
}

// Menu labels read "_" as a mnemonic mark; names of groups and workspaces
// are shown as typed.
Glib::ustring menuLabel(const std::string& title) {
    // A doubled mark stands for a literal one: "my_group" becomes "my__group", which the menu
    // shows as "my_group".
    std::string out;
    for (char c : title) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

}  // namespace

TabMenu::TabMenu(std::shared_ptr<BrowserTab> tab, std::shared_ptr<BrowserWindowState> state)
    : tab_(tab), state_(state) {
    installViewStyle("TabMenu", menuStyle());
    add_css_class("quarn-tab-menu");
    set_has_arrow(false);
    set_position(Gtk::PositionType::BOTTOM);
    set_halign(Gtk::Align::START);
    rebuild();
}

void TabMenu::popupAt(double x, double y) {
    rebuild();
    const Gdk::Rectangle point(static_cast<int>(x), static_cast<int>(y), 1, 1);
    set_pointing_to(point);
    popup();
}

void TabMenu::rebuild() {
    model_ = Gio::Menu::create();
    actions_ = Gio::SimpleActionGroup::create();
    // Counting can start at 0 again because the action group is new as well, so no earlier name is
    // left to clash.
    nextAction_ = 0;
    if (auto tab = tab_.lock()) {
        if (auto state = state_.lock()) fill(model_, TabMenuModel::items(tab, state));
    }
    insert_action_group(actionPrefix, actions_);
    set_menu_model(model_);
}

void TabMenu::fill(const Glib::RefPtr<Gio::Menu>& menu, const std::vector<TabMenuItem>& items) {
    auto section = Gio::Menu::create();
    for (const auto& item : items) {
        switch (item.kind) {
        case TabMenuItem::Kind::separator:
            // Empty sections are dropped, so a leading or doubled separator leaves no bare line:
            // separator, A, separator, separator, B gives just two sections, A and B.
            if (section->get_n_items() > 0) menu->append_section(section);
            section = Gio::Menu::create();
            break;
        case TabMenuItem::Kind::submenu: {
            auto submenu = Gio::Menu::create();
            // The nested call adds to the same action group and counter, so names stay unique
            // across the whole menu.
            fill(submenu, item.items);
            section->append_submenu(menuLabel(item.title), submenu);
            break;
        }
        case TabMenuItem::Kind::action: {
            const std::string name = "item-" + std::to_string(nextAction_++);
            auto action = actions_->add_action(name, [run = item.action] {
                // After the menu has closed: the entry may remove the chip the
                // menu hangs from.
                if (run) Glib::signal_idle().connect_once(run);
            });
            action->set_enabled(item.isEnabled);
            section->append(menuLabel(item.title), std::string(actionPrefix) + "." + name);
            break;
        }
        }
    }
    // No separator closes the last section, so it is added here.
    if (section->get_n_items() > 0) menu->append_section(section);
}

}  // namespace quarn
