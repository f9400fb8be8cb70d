/*
 * Checks the main menu as data: its items and keys, which of them are enabled or checked, and what
 * choosing one does. The fixture's fake host supplies profiles, settings and the front window, and
 * records opened windows, settings requests and beeps. Tests change the host and then ask the
 * model again, so they also show that the model follows the host's current state. Without a front
 * window a few commands go to the host; with one, commands go to that window.
 */
#include "app/MainMenuModel.hpp"

#include "support/app/FakeMainMenuHost.hpp"
#include "support/windows/TestWindows.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace quarn;
using namespace quarn::test;

namespace {

using Item = MainMenuModel::Item;

// A menu as one line: command items by raw value, other items by title,
// tab-number items as #tag, "|" for a separator, a submenu in brackets.
std::string render(const std::vector<Item>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ' ';
        switch (item.kind) {
            case Item::Kind::command: out += rawValue(item.command); break;
            case Item::Kind::standard: out += '"' + item.title + '"'; break;
            case Item::Kind::tabNumber: out += '#' + std::to_string(item.tag); break;
            case Item::Kind::profile: out += item.title; break;
            case Item::Kind::separator: out += '|'; break;
            // A submenu is rendered by the same function, so its items appear in the same notation
            // inside the brackets.
            case Item::Kind::submenu: out += "[" + item.title + ": " + render(item.submenu) + "]"; break;
        }
    }
    return out;
}

// Keyed by title, which loses the order of the menus, so that order has to be checked on its own.
std::map<std::string, std::string> renderMenus(const std::vector<MainMenuModel::Menu>& menus) {
    std::map<std::string, std::string> out;
    for (const auto& menu : menus) out[menu.title] = render(menu.items);
    return out;
}

Profile profileNamed(std::string name) {
    Profile profile;
    profile.name = std::move(name);
    return profile;
}

// The host is declared before the model because the model is built from it, and members are
// initialised in order of declaration.
class MainMenuModelTest : public ::testing::Test {
protected:
    FakeMainMenuHost host;
    MainMenuModel model{host};
    TestWindows windows;
};

// ---------------------------------------------------------------------------
// The menus
// ---------------------------------------------------------------------------

TEST_F(MainMenuModelTest, MenusHoldTheirItemsInOrder) {
    auto menus = model.build();
    std::vector<std::string> titles;
    for (const auto& menu : menus) titles.push_back(menu.title);
    // Other tests reach menus by position, such as 1 for File and 5 for Tabs, so a change in this
    // order affects them as well.
    EXPECT_EQ(titles, (std::vector<std::string>{"Quarn Browser", "File", "Edit", "View", "History", "Tabs",
                                                "Bookmarks", "Tools", "Window", "Help"}));
    auto text = renderMenus(menus);
    EXPECT_EQ(text["Quarn Browser"], R"("About Quarn Browser" | openSettings | "Quit Quarn Browser")");
    EXPECT_EQ(text["File"],
              "newTab newWindow newPrivateWindow | openFile openLocation | closeTab closeWindow | "
              "savePageAsPDF capturePage sharePage | printPage");
    EXPECT_EQ(text["Edit"],
              R"("Undo" "Redo" | "Cut" "Copy" "Paste" "Paste and Match Style" "Delete" "Select All" | )"
              "findInPage findNext findPrevious");
    EXPECT_EQ(text["View"],
              "reload hardReload stopLoading | zoomIn zoomOut zoomReset | "
              "toggleSidebar toggleTabLayout toggleSplitView swapSplit | "
              "toggleReader toggleFocusMode toggleFullScreen | commandPalette commandOrbit | showFlow peekLink");
    EXPECT_EQ(text["History"],
              "goBack goForward goHome | reopenClosedTab showOtherDevices showPortal | showHistory clearHistory");
    EXPECT_EQ(text["Tabs"],
              "nextTab previousTab searchTabs showConstellation | "
              "duplicateTab pinTab newTabGroup moveTabToNewWindow | closeOtherTabs suspendTab | "
              "nextWorkspace previousWorkspace | #0 #1 #2 #3 #4 #5 #6 #7 #8");
    EXPECT_EQ(text["Bookmarks"],
              "addBookmark toggleFavorite addToReadingList | showBookmarks showReadingList | "
              "importBookmarks exportBookmarks");
    EXPECT_EQ(text["Tools"],
              "showDownloads showNotes showSessions saveSession | showCanvas addToCanvas | toggleIntelligence | "
              "pageInfo toggleBlockerForSite clearSiteData | viewSource pageMetadata changeUserAgent | "
              "showAccount syncNow");
    EXPECT_EQ(text["Window"], R"("Minimize" "Zoom")");
    EXPECT_EQ(text["Help"], "commandPalette");
}

TEST_F(MainMenuModelTest, EveryCommandIsInTheMenusOnceAndThePaletteAgainInHelp) {
    std::map<CommandID, int> seen;
    auto menus = model.build();
    // The loop stops before the last menu. Help repeats the command palette on purpose and would
    // otherwise raise its count to two.
    for (size_t index = 0; index + 1 < menus.size(); ++index)
        for (const auto& item : menus[index].items)
            if (item.kind == Item::Kind::command) {
                ++seen[item.command];
                EXPECT_EQ(item.title, title(item.command));
            }
    // Equal sizes rule out a command outside allCommands(), and the loop below rules out one that
    // is missing or listed twice.
    EXPECT_EQ(seen.size(), allCommands().size());
    for (auto command : allCommands()) EXPECT_EQ(seen[command], 1) << rawValue(command);
    ASSERT_EQ(menus.back().items.size(), 1u);
    EXPECT_EQ(menus.back().items[0].command, CommandID::commandPalette);
}

TEST_F(MainMenuModelTest, TabNumberItems) {
    auto menus = model.build();
    const auto& tabs = menus[5].items;
    std::vector<const Item*> numbered;
    for (const auto& item : tabs)
        if (item.kind == Item::Kind::tabNumber) numbered.push_back(&item);
    ASSERT_EQ(numbered.size(), 9u);
    for (int index = 0; index < 9; ++index) {
        EXPECT_EQ(numbered[index]->tag, index);
        // Tags count from 0 while titles and keys count from 1: tag 0 is "Tab 1" on command-1. Tag
        // 8 breaks the pattern, being "Last Tab" on command-9.
        EXPECT_EQ(numbered[index]->title, index < 8 ? "Tab " + std::to_string(index + 1) : "Last Tab");
        EXPECT_EQ(numbered[index]->keyEquivalent, (KeyCombo{.key = std::to_string(index + 1), .command = true}));
    }
}

TEST_F(MainMenuModelTest, ProfileWindowsOnlyWithTwoProfilesInTheirOrder) {
    host.profileList = {profileNamed("Personal")};
    // A single profile needs no choice, so the submenu is left out entirely.
    EXPECT_EQ(renderMenus(model.build())["File"].find("New Window with Profile"), std::string::npos);

    host.profileList = {profileNamed("Work"), profileNamed("Personal"), profileNamed("Kids")};
    auto menus = model.build();
    EXPECT_EQ(renderMenus(menus)["File"],
              "newTab newWindow newPrivateWindow | openFile openLocation | closeTab closeWindow | "
              "savePageAsPDF capturePage sharePage | printPage | [New Window with Profile: Work Personal Kids]");
    // The submenu is the last item of the File menu. Its entries carry the profile's identifier as
    // text, because titles are names and two profiles could share one.
    const auto& submenu = menus[1].items.back().submenu;
    for (size_t index = 0; index < submenu.size(); ++index) {
        EXPECT_EQ(submenu[index].profileID, host.profileList[index].id.toString());
        EXPECT_FALSE(submenu[index].keyEquivalent);
    }
}

// ---------------------------------------------------------------------------
// Key equivalents
// ---------------------------------------------------------------------------

TEST_F(MainMenuModelTest, KeyEquivalentsComeFromTheEffectiveShortcut) {
    const KeyCombo none{};
    struct Case {
        const char* name;
        CommandID command;
        std::optional<KeyCombo> override;
        std::optional<KeyCombo> expected;
    };
    // An override replaces the default outright, even when it yields no key. To be usable it needs
    // a key and either command or control; option and shift alone are not enough. So "k" with
    // option gives nothing, while "left" with control is kept.
    const Case cases[] = {
        {"default", CommandID::newTab, std::nullopt, KeyCombo{.key = "t", .command = true}},
        {"no default", CommandID::pinTab, std::nullopt, std::nullopt},
        {"empty key removes the default", CommandID::newTab, KeyCombo{.key = "", .command = true}, std::nullopt},
        {"empty key without modifiers", CommandID::newTab, none, std::nullopt},
        {"control and left", CommandID::nextWorkspace, KeyCombo{.key = "left", .control = true},
         KeyCombo{.key = "left", .control = true}},
        {"option only", CommandID::commandPalette, KeyCombo{.key = "k", .option = true}, std::nullopt},
        {"shift and option", CommandID::commandPalette, KeyCombo{.key = "k", .shift = true, .option = true},
         std::nullopt},
        {"no modifier", CommandID::reload, KeyCombo{.key = "r"}, std::nullopt},
        {"override of a command without default", CommandID::pinTab, KeyCombo{.key = "p", .command = true, .option = true},
         KeyCombo{.key = "p", .command = true, .option = true}},
    };
    for (const auto& c : cases) {
        // The host is shared by all the cases, so the previous override has to go first.
        host.currentSettings.shortcutOverrides.clear();
        if (c.override) host.currentSettings.shortcutOverrides[std::string(rawValue(c.command))] = *c.override;
        // An entry under a name that is no command is never looked up.
        host.currentSettings.shortcutOverrides["NewTab"] = KeyCombo{.key = "z", .command = true};
        EXPECT_EQ(MainMenuModel::keyEquivalent(c.command, host.currentSettings.shortcutOverrides), c.expected)
            << c.name;
        // The static function and the built menu must agree. The loop does not stop at the first
        // match, so the palette is checked both in View and in Help.
        for (const auto& menu : model.build())
            for (const auto& item : menu.items) {
                if (item.kind == Item::Kind::command && item.command == c.command) {
                    EXPECT_EQ(item.keyEquivalent, c.expected) << c.name;
                }
            }
    }
}

TEST_F(MainMenuModelTest, StandardItemsKeepTheirKeys) {
    std::map<std::string, std::optional<KeyCombo>> keys;
    // Standard items carry fixed keys of their own; no shortcut override is involved here.
    for (const auto& menu : model.build())
        for (const auto& item : menu.items)
            if (item.kind == Item::Kind::standard) keys[item.title] = item.keyEquivalent;
    EXPECT_EQ(keys["Quit Quarn Browser"], (KeyCombo{.key = "q", .command = true}));
    EXPECT_EQ(keys["Redo"], (KeyCombo{.key = "z", .command = true, .shift = true}));
    EXPECT_EQ(keys["Paste and Match Style"], (KeyCombo{.key = "v", .command = true, .shift = true, .option = true}));
    EXPECT_EQ(keys["Minimize"], (KeyCombo{.key = "m", .command = true}));
    EXPECT_EQ(keys["Delete"], std::nullopt);
    EXPECT_EQ(keys["About Quarn Browser"], std::nullopt);
}

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

TEST_F(MainMenuModelTest, WithoutAWindowOnlyTheWindowCommandsAndSettingsAreEnabled) {
    for (auto command : allCommands()) {
        // These four are the commands that can be carried out without a window, by opening one or
        // showing the settings.
        bool expected = command == CommandID::newTab || command == CommandID::newWindow ||
                        command == CommandID::newPrivateWindow || command == CommandID::openSettings;
        auto state = model.commandState(command);
        EXPECT_EQ(state.enabled, expected) << rawValue(command);
        EXPECT_FALSE(state.checked) << rawValue(command);
    }
    EXPECT_FALSE(model.isTabNumberEnabled());
}

TEST_F(MainMenuModelTest, WithAWindowAvailabilityIsTheWindowsAndTabNumbersAreEnabled) {
    auto window = windows.makeWindow();
    TestWindows::addTab(*window, "a", true);
    host.front = window;
    // Compared command by command with the window's own answer, not with a fixed list, so the
    // model must pass that answer on and add no rule of its own.
    for (auto command : allCommands())
        EXPECT_EQ(model.commandState(command).enabled, window->canPerformCommand(command)) << rawValue(command);
    EXPECT_TRUE(model.isTabNumberEnabled());
}

TEST_F(MainMenuModelTest, CheckMarksFollowTheFrontWindow) {
    auto window = windows.makeWindow();
    host.front = window;
    // Lists the checked commands in the order of allCommands(), not in menu order, so the expected
    // strings below follow that order.
    auto checked = [&] {
        std::string out;
        for (auto command : allCommands())
            if (model.commandState(command).checked) out += std::string(out.empty() ? "" : " ") + std::string(rawValue(command));
        return out;
    };
    // Set outright, so that the empty result does not depend on how a new window starts.
    window->sidebarVisible = false;
    // No selected tab: the tab's marks are off.
    EXPECT_EQ(checked(), "");

    auto a = TestWindows::addTab(*window, "a", true);
    auto b = TestWindows::addTab(*window, "b", false);
    // A selected tab alone sets no mark. It also has to be pinned, show an article or be part of a
    // split.
    EXPECT_EQ(checked(), "");
    window->sidebarVisible = true;
    window->focusMode = true;
    EXPECT_EQ(checked(), "toggleSidebar toggleFocusMode");
    a->isPinned = true;
    // Having an article at all is what turns the reader mark on, so one with no content is enough.
    a->readerArticle = std::make_shared<const ReaderArticle>();
    window->openSplit(b);
    EXPECT_EQ(checked(), "pinTab toggleSidebar toggleFocusMode toggleReader toggleSplitView");
    EXPECT_FALSE(MainMenuModel::isCheckable(CommandID::newTab));

    // The marks are the front window's: another window has none of them.
    auto other = windows.makeWindow();
    other->sidebarVisible = false;
    // Only the front window changes here. The first one keeps its pin, reader and split, so any
    // mark left over would have to come from it.
    host.front = other;
    EXPECT_EQ(checked(), "");
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

TEST_F(MainMenuModelTest, CommandsWithoutAWindow) {
    model.performCommand("newTab");
    model.performCommand("newWindow");
    model.performCommand("newPrivateWindow");
    // With no window to act in, all three commands make the host open one, a new tab included.
    ASSERT_EQ(host.openedWindows.size(), 3u);
    for (size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(host.openedWindows[index].profile, std::nullopt);
        // Only the third request, from newPrivateWindow, is private.
        EXPECT_EQ(host.openedWindows[index].isPrivate, index == 2);
    }
    model.performCommand("openSettings");
    EXPECT_EQ(host.settingsShown, 1);
    EXPECT_EQ(host.beeps, 0);
    // Both are real commands that need a window, so each one beeps. One is given as text and the
    // other as a CommandID, which shows that the two forms behave alike.
    model.performCommand("closeTab");
    model.performCommand(CommandID::reload);
    EXPECT_EQ(host.beeps, 2);
    // Not a command: nothing at all.
    for (const char* raw : {"NewTab", "", "new-window", "newTab "}) model.performCommand(raw);
    EXPECT_EQ(host.openedWindows.size(), 3u);
    EXPECT_EQ(host.beeps, 2);
    EXPECT_EQ(host.settingsShown, 1);
}

TEST_F(MainMenuModelTest, CommandsGoToTheFrontWindow) {
    auto window = windows.makeWindow();
    TestWindows::addTab(*window, "a", true);
    host.front = window;
    // The window decides; the application opens nothing itself and never beeps.
    model.performCommand("newPrivateWindow");
    model.performCommand("closeTab");
    // The same newPrivateWindow reached the host when there was no window. With one in front, it
    // must not reach the host as well.
    EXPECT_TRUE(host.openedWindows.empty());
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(MainMenuModelTest, AnAvailableCommandRunsInTheFrontWindow) {
    auto window = windows.makeWindow();
    TestWindows::addTab(*window, "a", true);
    host.front = window;
    // Read beforehand because only the increase matters. Exactly one more shows that the command
    // ran once.
    auto requests = window->addressFocusRequest();
    model.performCommand("openLocation");
    EXPECT_EQ(window->addressFocusRequest(), requests + 1);
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(MainMenuModelTest, SelectTabByNumber) {
    model.selectTabByNumber(0);  // no window: nothing

    auto window = windows.makeWindow();
    host.front = window;
    model.selectTabByNumber(3);  // no tabs: nothing
    EXPECT_FALSE(window->selectedTab());

    std::vector<std::shared_ptr<BrowserTab>> tabs;
    for (char host = 'a'; host <= 'c'; ++host) tabs.push_back(TestWindows::addTab(*window, std::string(1, host), false));
    struct Case {
        int tag;
        size_t selected;
    };
    // The fifth item in a window of three tabs selects the third.
    for (auto [tag, selected] : {Case{0, 0}, Case{4, 2}, Case{1, 1}, Case{8, 2}}) {
        // Tags past the end are held to the last tab: with three tabs, tag 4 gives index 2. From
        // the second case on, each expected tab differs from the one before, so a call that did
        // nothing would be noticed.
        model.selectTabByNumber(tag);
        EXPECT_EQ(window->selectedTab(), tabs[selected]) << tag;
    }
    // "Last Tab" with more than nine tabs.
    for (char host = 'd'; host <= 'l'; ++host) tabs.push_back(TestWindows::addTab(*window, std::string(1, host), false));
    // Nine more tabs make twelve. Tag 8 now selects index 11, the last tab, and not index 8.
    model.selectTabByNumber(8);
    EXPECT_EQ(window->selectedTab(), tabs.back());
    // Tag 7 still means the eighth tab, even when more follow it.
    model.selectTabByNumber(7);
    EXPECT_EQ(window->selectedTab(), tabs[7]);
}

TEST_F(MainMenuModelTest, OpenProfileWindowByUpperCaseIdentifier) {
    host.profileList = {profileNamed("Personal"), profileNamed("Work")};
    auto work = host.profileList[1];
    auto text = work.id.toString();
    std::string lower;
    // The cast matters because std::tolower is undefined for negative values other than EOF, and
    // char may be signed.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // Identifiers are compared as exact text, so the lower-case form of a real one matches no
    // profile.
    model.openProfileWindow(lower);
    model.openProfileWindow(Uuid::random().toString());  // deleted since the menu was built
    model.openProfileWindow("");
    // An identifier that matches nothing opens no window at all, rather than falling back to the
    // default profile.
    EXPECT_TRUE(host.openedWindows.empty());

    model.openProfileWindow(text);
    ASSERT_EQ(host.openedWindows.size(), 1u);
    // The host receives the whole profile that was looked up, not just its identifier.
    EXPECT_EQ(host.openedWindows[0].profile, work);
    EXPECT_FALSE(host.openedWindows[0].isPrivate);
}

}  // namespace
