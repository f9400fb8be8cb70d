/*
 * Translates GDK key presses into the KeyPress form that shortcut recording uses. keyPressFrom
 * sorts a key into a named key, Escape, a bare modifier or a character, while the modifier flags
 * are filled in for any of them. offerToShortcutRecorder does this translation only while a
 * recorder is active.
 */
#include "platform/gtk/ShortcutKeys.hpp"

#include "base/Text.hpp"
#include "windows/ShortcutRecorder.hpp"

#include <utility>

namespace quarn {

namespace {

// Shift+Tab commonly arrives as ISO_Left_Tab, so both keyvals give "tab" and Shift is told by its
// flag.
constexpr std::pair<guint, const char*> kSpecialKeys[] = {
    {GDK_KEY_Left, "left"},     {GDK_KEY_Right, "right"},       {GDK_KEY_Up, "up"},
    {GDK_KEY_Down, "down"},     {GDK_KEY_Return, "return"},     {GDK_KEY_KP_Enter, "return"},
    {GDK_KEY_Tab, "tab"},       {GDK_KEY_ISO_Left_Tab, "tab"},  {GDK_KEY_BackSpace, "delete"},
    {GDK_KEY_space, "space"},
};

bool isModifierKey(guint keyval) {
    // Shift_L … Hyper_R, and the ISO level and group shifts and locks.
    return (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) ||
           (keyval >= GDK_KEY_ISO_Lock && keyval <= GDK_KEY_ISO_Last_Group_Lock) || keyval == GDK_KEY_Num_Lock ||
           keyval == GDK_KEY_Mode_switch;
}

}  // namespace

KeyPress keyPressFrom(guint keyval, GdkModifierType state) {
    KeyPress press;
    press.command = state & GDK_CONTROL_MASK;
    press.shift = state & GDK_SHIFT_MASK;
    press.option = state & GDK_ALT_MASK;
    press.control = state & GDK_SUPER_MASK;
    press.isEscape = keyval == GDK_KEY_Escape;
    press.isModifier = isModifierKey(keyval);
    for (auto [special, name] : kSpecialKeys)
        if (keyval == special) press.specialKey = name;
    // Space would also yield a character, but its name is set already, so characters stays empty.
    if (press.specialKey.empty() && !press.isEscape && !press.isModifier) {
        // The keyval already reflects Shift: Shift with the A key gives "A" as well as the shift
        // flag. A keyval without a character gives 0 and fails the test below.
        const gunichar character = gdk_keyval_to_unicode(keyval);
        // Control characters (Delete gives U+007F) are no characters of a key.
        if (character >= 0x20 && character != 0x7f) text::appendUtf8(press.characters, character);
    }
    return press;
}

bool offerToShortcutRecorder(guint keyval, GdkModifierType state) {
    auto* recorder = ShortcutRecorder::recordingNow();
    return recorder && recorder->handleKey(keyPressFrom(keyval, state));
}

}  // namespace quarn
