/*
 * Checks the two steps from a GDK key event to a shortcut: keyPressFrom() turns the key value and
 * modifier state into a key press, and keyComboFrom() turns that into a combination, or nothing
 * when the key cannot form one.
 */
#include "platform/gtk/ShortcutKeys.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(ShortcutKeys, GdkKeysBecomeTheCombinationsTheyStandFor) {
    const auto ctrl = GDK_CONTROL_MASK;
    const auto shift = GDK_SHIFT_MASK;
    // In `expected`, the flags after the key are Control, Shift and then the pair for Alt and
    // Super.
    struct Case {
        const char* what;
        guint keyval;
        GdkModifierType state;
        std::optional<KeyCombo> expected;
    };
    // GDK reports the key with Shift already applied. A capital T comes back as "t" with the Shift
    // flag, while Shift+1 arrives as an exclamation mark and stays "!".
    const Case cases[] = {
        {"Ctrl+Shift+T", GDK_KEY_T, GdkModifierType(ctrl | shift), KeyCombo{"t", true, true, false, false}},
        {"Ctrl+Left", GDK_KEY_Left, ctrl, KeyCombo{"left", true}},
        {"Ctrl+Right", GDK_KEY_Right, ctrl, KeyCombo{"right", true}},
        {"Ctrl+Up", GDK_KEY_Up, ctrl, KeyCombo{"up", true}},
        {"Ctrl+Down", GDK_KEY_Down, ctrl, KeyCombo{"down", true}},
        {"Return", GDK_KEY_Return, ctrl, KeyCombo{"return", true}},
        {"KP_Enter", GDK_KEY_KP_Enter, ctrl, KeyCombo{"return", true}},
        {"Tab", GDK_KEY_Tab, ctrl, KeyCombo{"tab", true}},
        {"Shift+Tab", GDK_KEY_ISO_Left_Tab, GdkModifierType(ctrl | shift), KeyCombo{"tab", true, true}},
        {"BackSpace", GDK_KEY_BackSpace, ctrl, KeyCombo{"delete", true}},
        {"space", GDK_KEY_space, ctrl, KeyCombo{"space", true}},
        {"Ctrl+Shift+1", GDK_KEY_exclam, GdkModifierType(ctrl | shift), KeyCombo{"!", true, true}},
        {"Alt+Super+comma", GDK_KEY_comma, GdkModifierType(GDK_ALT_MASK | GDK_SUPER_MASK),
         KeyCombo{",", false, false, true, true}},
        {"Ctrl+é", GDK_KEY_eacute, ctrl, KeyCombo{"\u00e9", true}},
        {"F5", GDK_KEY_F5, ctrl, std::nullopt},
        {"Delete (a control character)", GDK_KEY_Delete, ctrl, std::nullopt},
        {"Home", GDK_KEY_Home, ctrl, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto press = keyPressFrom(c.keyval, c.state);
        EXPECT_EQ(keyComboFrom(press), c.expected) << c.what;
        // Holds for keys without a combination too: F5 gives nullopt, yet it is neither a modifier
        // nor Escape.
        EXPECT_FALSE(press.isModifier) << c.what;
        EXPECT_FALSE(press.isEscape) << c.what;
    }
}

TEST(ShortcutKeys, EscapeAndBareModifiersAreTold) {
    EXPECT_TRUE(keyPressFrom(GDK_KEY_Escape, GdkModifierType(0)).isEscape);
    for (guint modifier : {GDK_KEY_Control_L, GDK_KEY_Control_R, GDK_KEY_Shift_L, GDK_KEY_Alt_L, GDK_KEY_Super_L,
                           GDK_KEY_ISO_Level3_Shift, GDK_KEY_Caps_Lock}) {
        // Control is set in the state to show that a modifier key pressed while another is held
        // still makes no combination.
        const auto press = keyPressFrom(modifier, GDK_CONTROL_MASK);
        EXPECT_TRUE(press.isModifier) << gdk_keyval_name(modifier);
        EXPECT_EQ(keyComboFrom(press), std::nullopt) << gdk_keyval_name(modifier);
    }
}

}  // namespace
}  // namespace quarn
