#pragma once

#include "base/Json.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace quarn {

// A key combination as stored in the shortcut overrides: the key as typed
// without modifiers ("k", ",", or a special-key name such as "left"), plus the
// modifiers held. An empty key means "no shortcut" in an override.
struct KeyCombo {
    std::string key;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;

    // All five keys are required; other keys are ignored.
    static KeyCombo fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const KeyCombo&) const = default;

    // As menus show it: the held modifiers' glyphs in the order ⌃ ⌥ ⇧ ⌘, then
    // the key's glyph for a special key ("left" → "←"), else the key upper-cased.
    std::string display() const;
};

}  // namespace quarn

template <>
struct std::hash<quarn::KeyCombo> {
    size_t operator()(const quarn::KeyCombo& combo) const noexcept;
};
