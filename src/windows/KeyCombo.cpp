/*
 * Stores a key combination as JSON, renders it for menus and hashes it for use as a key in
 * unordered containers. Field names in fromJson and toJson must stay the same, or combinations
 * already stored stop loading.
 */
#include "windows/KeyCombo.hpp"

#include "base/Text.hpp"

#include <string_view>

namespace quarn {

KeyCombo KeyCombo::fromJson(const Json& j) {
    KeyCombo combo;
    combo.key = json::required<std::string>(j, "key");
    combo.command = json::required<bool>(j, "command");
    combo.shift = json::required<bool>(j, "shift");
    combo.option = json::required<bool>(j, "option");
    combo.control = json::required<bool>(j, "control");
    return combo;
}

Json KeyCombo::toJson() const {
    Json j = Json::object();
    json::put(j, "key", key);
    json::put(j, "command", command);
    json::put(j, "shift", shift);
    json::put(j, "option", option);
    json::put(j, "control", control);
    return j;
}

std::string KeyCombo::display() const {
    static constexpr std::pair<std::string_view, std::string_view> kKeyGlyphs[] = {
        {"return", "↩"}, {"tab", "⇥"},    {"left", "←"},   {"right", "→"},  {"up", "↑"},
        {"down", "↓"},   {"delete", "⌫"}, {"escape", "⎋"}, {"space", "␣"},
    };
    std::string out;
    if (control) out += "⌃";
    if (option) out += "⌥";
    if (shift) out += "⇧";
    if (command) out += "⌘";
    // Special keys match by their exact stored name. Control, command and "left" give "⌃⌘←";
    // shift, command and "k" match no entry and give "⇧⌘K".
    for (auto [name, glyph] : kKeyGlyphs) {
        if (key == name) return out + std::string(glyph);
    }
    return out + text::toUpper(key);
}

}  // namespace quarn

size_t std::hash<quarn::KeyCombo>::operator()(const quarn::KeyCombo& combo) const noexcept {
    size_t h = std::hash<std::string>{}(combo.key);
    // Each modifier has its own bit, so command with shift gives 1 + 2 = 3 and no two sets of
    // modifiers share a number. All the fields that equality compares go into the hash; a field
    // added to the struct may be left out here, but equality must never ignore one that is hashed.
    unsigned modifiers = (combo.command ? 1u : 0u) | (combo.shift ? 2u : 0u) | (combo.option ? 4u : 0u) |
                         (combo.control ? 8u : 0u);
    return h * 31 + modifiers;
}
