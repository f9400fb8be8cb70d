/*
 * Checks the text shown for a key combination, first for combinations built by hand and then for
 * the default shortcuts of commands. Both tests compare the whole string, so the order of the
 * glyphs counts as much as the glyphs themselves.
 */
#include "windows/CommandID.hpp"
#include "windows/KeyCombo.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(KeyComboDisplay, GlyphsInTheirFixedOrder) {
    // The glyphs come out as control, option, shift, command and then the key, the reverse of the
    // order in which the fields are initialized. Keys without a glyph are put in upper case by
    // Unicode rules, so ß grows to SS.
    const std::pair<KeyCombo, std::string> cases[] = {
        {{.key = "a", .command = true, .shift = true, .option = true, .control = true}, "⌃⌥⇧⌘A"},
        {{.key = "space", .command = true}, "⌘␣"},
        {{.key = "return"}, "↩"},
        {{.key = "tab", .shift = true}, "⇧⇥"},
        {{.key = "left", .option = true}, "⌥←"},
        {{.key = "right", .control = true}, "⌃→"},
        {{.key = "up", .command = true}, "⌘↑"},
        {{.key = "down", .command = true}, "⌘↓"},
        {{.key = "delete", .command = true}, "⌘⌫"},
        {{.key = "escape"}, "⎋"},
        {{.key = "=", .command = true}, "⌘="},
        {{.key = "ß", .command = true}, "⌘SS"},
        {{.key = "é", .command = true}, "⌘É"},
        {{.key = "Return", .command = true}, "⌘RETURN"},  // names are exact
        {{.key = "", .command = true}, "⌘"},
    };
    for (const auto& [combo, shown] : cases) EXPECT_EQ(combo.display(), shown) << combo.key;
}

TEST(KeyComboDisplay, DefaultsOfTheCommandTable) {
    const std::pair<CommandID, std::string> cases[] = {
        {CommandID::nextWorkspace, "⌃⌥⌘→"},  {CommandID::newPrivateWindow, "⇧⌘N"},
        {CommandID::openSettings, "⌘,"},      {CommandID::toggleSplitView, "⌘\\"},
        {CommandID::previousWorkspace, "⌃⌥⌘←"}, {CommandID::stopLoading, "⌘."},
        {CommandID::goBack, "⌘["},           {CommandID::toggleFullScreen, "⌃⌘F"},
        {CommandID::closeOtherTabs, "⌥⌘W"},
    };
    // The shortcut is dereferenced unchecked, so a command listed here must have a default.
    for (const auto& [command, shown] : cases) EXPECT_EQ(defaultShortcut(command)->display(), shown) << rawValue(command);
}

}  // namespace
}  // namespace quarn
