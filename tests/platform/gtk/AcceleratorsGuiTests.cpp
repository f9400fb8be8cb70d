#include "platform/gtk/Accelerators.hpp"

#include "windows/CommandID.hpp"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <set>

namespace quarn {
namespace {

TEST(Accelerators, MapsModifiersAndKeys) {
    const std::pair<KeyCombo, std::string> cases[] = {
        {{.key = "t", .command = true}, "<Primary>t"},
        {{.key = "n", .command = true, .shift = true}, "<Primary><Shift>n"},
        {{.key = "right", .command = true, .option = true, .control = true}, "<Primary><Alt><Super>Right"},
        {{.key = "a", .command = true, .shift = true, .option = true, .control = true},
         "<Primary><Shift><Alt><Super>a"},
        {{.key = ",", .command = true}, "<Primary>comma"},
        {{.key = "\\", .command = true}, "<Primary>backslash"},
        {{.key = "[", .command = true}, "<Primary>bracketleft"},
        {{.key = "]", .command = true, .shift = true}, "<Primary><Shift>bracketright"},
        {{.key = ".", .command = true}, "<Primary>period"},
        {{.key = "=", .command = true}, "<Primary>equal"},
        {{.key = "-", .command = true}, "<Primary>minus"},
        {{.key = "0", .command = true}, "<Primary>0"},
        {{.key = "return", .command = true}, "<Primary>Return"},
        {{.key = "tab", .control = true}, "<Super>Tab"},
        {{.key = "delete", .command = true}, "<Primary>BackSpace"},
        {{.key = "escape"}, "Escape"},
        {{.key = "space", .option = true}, "<Alt>space"},
        {{.key = "up", .command = true}, "<Primary>Up"},
        {{.key = "down", .command = true}, "<Primary>Down"},
        {{.key = "left", .command = true}, "<Primary>Left"},
        {{.key = "é", .command = true}, "<Primary>eacute"},
        // No shortcut, or nothing GTK can name.
        {{.key = "", .command = true}, ""},
        {{.key = "ab", .command = true}, ""},
        {{.key = "Return", .command = true}, ""},
        {{.key = "\n", .command = true}, ""},
    };
    for (const auto& [combo, accelerator] : cases) EXPECT_EQ(gtkAccelerator(combo), accelerator) << combo.key;
}

TEST(Accelerators, EveryDefaultShortcutParsesInGtkToADistinctAccelerator) {
    std::set<std::pair<guint, GdkModifierType>> seen;
    for (auto command : allCommands()) {
        auto combo = defaultShortcut(command);
        if (!combo) continue;
        auto accelerator = gtkAccelerator(*combo);
        guint keyval = 0;
        GdkModifierType modifiers{};
        ASSERT_TRUE(gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers))
            << rawValue(command) << ": " << accelerator;
        EXPECT_NE(keyval, 0u) << accelerator;
        EXPECT_TRUE(modifiers & GDK_CONTROL_MASK) << accelerator;
        EXPECT_EQ(bool(modifiers & GDK_SHIFT_MASK), combo->shift) << accelerator;
        EXPECT_EQ(bool(modifiers & GDK_ALT_MASK), combo->option) << accelerator;
        EXPECT_EQ(bool(modifiers & GDK_SUPER_MASK), combo->control) << accelerator;
        EXPECT_TRUE(seen.insert({keyval, modifiers}).second) << rawValue(command) << ": " << accelerator;
    }
    EXPECT_EQ(seen.size(), 51u);
}

}  // namespace
}  // namespace quarn
