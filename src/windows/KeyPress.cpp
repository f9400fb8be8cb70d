/*
 * Converts a recorded key press into the combination to store, or into nothing when the key can't
 * stand for one. The isEscape and isModifier flags are not looked at here, so a caller that treats
 * those presses differently must test them itself.
 */
#include "windows/KeyPress.hpp"

#include "base/Text.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarn {

namespace {

constexpr std::array<std::string_view, 8> kSpecialKeyNames = {"left",   "right", "down",   "up",
                                                              "return", "tab",   "delete", "space"};

}  // namespace

std::optional<KeyCombo> keyComboFrom(const KeyPress& press) {
    KeyCombo combo;
    if (!press.specialKey.empty()) {
        // A special-key name outside the list, such as "escape", is refused even if the press also
        // carries a character.
        if (std::ranges::find(kSpecialKeyNames, press.specialKey) == kSpecialKeyNames.end()) return std::nullopt;
        combo.key = press.specialKey;
    } else {
        // Lower-casing makes "K" and "k" the same key; Shift is kept only in its flag.
        combo.key = text::toLower(press.characters);
        // One user-perceived character; an empty key or several are refused.
        if (text::graphemeCount(combo.key) != 1) return std::nullopt;
    }
    combo.command = press.command;
    combo.shift = press.shift;
    combo.option = press.option;
    combo.control = press.control;
    return combo;
}

}  // namespace quarn
