#pragma once

#include "windows/KeyCombo.hpp"

#include <optional>
#include <string>

namespace quarn {

// One key press as the shortcut recorder sees it, whatever the toolkit: the
// key as a special-key name or as the character it types (modifiers ignored),
// and the modifiers held (command is Ctrl, option Alt, control Super).
struct KeyPress {
    // One of "left", "right", "up", "down", "return", "tab", "delete",
    // "space", or empty for a key that gives a character.
    std::string specialKey;
    // The character the key gives ignoring modifiers; empty when it gives none.
    std::string characters;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    bool isEscape = false;
    // A bare modifier key (Ctrl, Shift, Alt, Super…) on its own.
    bool isModifier = false;
};

// The combination a key press stands for: the special key's name, else its
// character lower-cased, with the four modifiers. Nothing when the key is no
// special key and gives no character or more than one.
std::optional<KeyCombo> keyComboFrom(const KeyPress& press);

}  // namespace quarn
