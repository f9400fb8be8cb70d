#pragma once

#include "windows/CommandID.hpp"
#include "windows/KeyCombo.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class MainMenuHost;
struct AppSettings;
struct Profile;

// The application's menu bar as data, and what its items do: every window
// command once (the command palette a second time under Help), the standard
// application, edit and window items, the tab-by-number items and, with two
// or more profiles, a window per profile. The GTK menu bar is drawn from it;
// the items' enabled and check states and their actions are answered here
// against the host's front window. Main thread only.
class MainMenuModel {
public:
    // Items that are not window commands.
    enum class Standard {
        about,
        quit,
        undo,
        redo,
        cut,
        copy,
        paste,
        pasteAndMatchStyle,
        deleteSelection,
        selectAll,
        minimize,
        zoom,
    };

    struct Item {
        enum class Kind { command, standard, tabNumber, profile, separator, submenu };

        Kind kind = Kind::separator;
        std::string title;
        CommandID command = CommandID::newTab;  // Kind::command
        Standard standard = Standard::about;    // Kind::standard
        int tag = 0;                            // Kind::tabNumber: 0 to 8
        std::string profileID;                  // Kind::profile: the id in upper-case text
        // The menu's key equivalent, when it installs one.
        std::optional<KeyCombo> keyEquivalent;
        std::vector<Item> submenu;  // Kind::submenu

        static Item separator() { return {}; }
    };

    struct Menu {
        std::string title;
        std::vector<Item> items;
    };

    struct ItemState {
        bool enabled = false;
        bool checked = false;
    };

    explicit MainMenuModel(MainMenuHost& host);

    // The menus in order, from the host's current settings and profiles.
    std::vector<Menu> build() const;
    static std::vector<Menu> build(const AppSettings& settings, const std::vector<Profile>& profiles);

    // The key equivalent a command item shows: the override under the
    // command's raw value even when its key is empty, else the default; only
    // when the key is not empty and command or control is held.
    static std::optional<KeyCombo> keyEquivalent(CommandID command, const ShortcutOverrides& overrides);
    // The five commands whose items carry a check mark.
    static bool isCheckable(CommandID command);

    // Validation against the front window.
    ItemState commandState(CommandID command) const;
    bool isTabNumberEnabled() const;

    // ---- Actions
    // Runs the command named by `raw`; an unknown name does nothing.
    void performCommand(std::string_view raw);
    // In the front window; without one only the window commands and the
    // settings run (any other command sounds the alert).
    void performCommand(CommandID command);
    // 0 to 7 the visible tab at that position (or the last), 8 the last; nothing without a front window.
    void selectTabByNumber(int tag);
    // A new window of the profile whose upper-case id text is `id`; nothing when none is.
    void openProfileWindow(std::string_view id);

private:
    MainMenuHost& host_;
};

}  // namespace quarn
