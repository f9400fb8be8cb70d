#pragma once

#include "app/MainMenuModel.hpp"
#include "platform/gtk/GObjectPtr.hpp"
#include "windows/CommandID.hpp"

#include <gdk/gdk.h>
#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <glibmm/refptr.h>
#include <gtkmm/application.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;
class MainMenuHost;

// The application's menu bar (Gtk::Application::set_menubar; a
// Gtk::ApplicationWindow with show-menubar shows it), its actions and
// accelerators, and the keyboard shortcuts of browser windows.
//
// Use: make one after the application's startup, before the first window
// opens; call rebuild() after AppEnvironment::shortcutsChanged (from a
// main-thread task, so the new settings are in place); call
// attachShortcuts() on every browser window. The application and the host
// must outlive it. Application accelerators reach every window that has the
// application set; the controller of attachShortcuts() runs before them and
// stops the key, so nothing runs twice. Main thread only.
//
// Actions it adds to the application (and removes again when destroyed):
//   app.<raw>                  one per window command, named by its raw value
//                              ("app.newTab"); the five commands with a check
//                              mark (pinTab, toggleSidebar, toggleFocusMode,
//                              toggleReader, toggleSplitView) are boolean
//                              stateful actions; activating runs the command.
//   app.menu-about, app.menu-quit
//   app.menu-undo, -redo, -cut, -copy, -paste, -paste-plain, -delete,
//   -select-all                the Edit items, sent to the focused widget
//                              (a web view's editing command, else GTK's
//                              clipboard/selection/text actions); their
//                              keys are only shown: the focused widget
//                              answers Ctrl+C and the like itself
//   app.menu-select-tab        int32 0..8, "Tab 1"…"Last Tab"
//   app.menu-open-profile      string, a profile's upper-case id
//   app.menu-shown             boolean; a menu of the bar opening sets it,
//                              which recomputes every state
// The Window menu uses GTK's own window.minimize and window.toggle-maximized.
// It does not register the launcher's new-window / new-private-window
// actions: the application does.
//
// Enabled and check states follow the front window: its state properties and
// its selected tab are observed, and observed anew on the host's
// signalFrontWindowChanged.
class MainMenu {
public:
    MainMenu(Gtk::Application& application, MainMenuHost& host);
    ~MainMenu();

    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // Builds the menu bar and the accelerators again from the host's current
    // settings (shortcut overrides) and profiles.
    void rebuild();

    // A capture-phase key controller on the window: the menu's key
    // equivalents and the usual Linux browser keys (F5, Alt+Left, Ctrl+Tab…,
    // each yielding to a key equivalent that takes the same key) run their
    // command before a focused web view or text field sees the key. A key
    // whose command is unavailable goes on to the focused widget.
    void attachShortcuts(Gtk::Window& window);

    // Recomputes every enabled and check state now.
    void refresh();

    // The current menu bar (also the application's menubar).
    Glib::RefPtr<Gio::Menu> menubar() const { return menubar_; }
    // The action of a command, "newTab" (in the "app." group).
    static std::string actionName(CommandID command);

private:
    struct KeyBinding {
        guint keyval = 0;
        GdkModifierType modifiers{};
        std::optional<CommandID> command;  // else a tab-number tag
        int tag = 0;
    };

    void addActions();
    void observeFrontWindow();
    void observeSelectedTab();
    bool handleKey(Gtk::EventControllerKey& controller);
    bool runKeyBinding(const KeyBinding& binding);
    void runCommand(CommandID command);
    void forwardEdit(MainMenuModel::Standard standard);

    Gtk::Application& application_;
    MainMenuHost& host_;
    MainMenuModel model_;
    Glib::RefPtr<Gio::Menu> menubar_;
    std::map<CommandID, Glib::RefPtr<Gio::SimpleAction>> commandActions_;
    Glib::RefPtr<Gio::SimpleAction> selectTabAction_;
    std::vector<std::string> actionNames_;
    std::vector<KeyBinding> keyBindings_;
    // The focused widget when a menu of the bar opened: the Edit items act on it.
    GObjectPtr<GtkWidget> editTarget_;

    std::weak_ptr<BrowserWindowState> front_;
    sigc::connection frontChanged_;
    std::vector<sigc::connection> windowConnections_;
    std::vector<sigc::connection> tabConnections_;
    std::vector<sigc::connection> keyConnections_;
};

}  // namespace quarn
