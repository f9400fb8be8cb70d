#include "platform/gtk/Accelerators.hpp"

#include "base/Text.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <string_view>
#include <utility>

namespace quarn {

namespace {

// The special key names of stored combinations.
constexpr std::pair<std::string_view, std::string_view> kSpecialKeys[] = {
    {"return", "Return"}, {"tab", "Tab"},          {"left", "Left"},     {"right", "Right"}, {"up", "Up"},
    {"down", "Down"},     {"delete", "BackSpace"}, {"escape", "Escape"}, {"space", "space"},
};

std::string keyName(std::string_view key) {
    for (auto [name, gdkName] : kSpecialKeys)
        if (key == name) return std::string(gdkName);
    auto codePoints = text::toCodePoints(key);
    // One printable character; control characters are no keys of a combination.
    if (codePoints.size() != 1 || codePoints[0] < 0x20 || codePoints[0] == 0x7f) return {};
    // Characters without a key symbol of their own get GDK's Unicode keyval,
    // which it names too ("U20AC").
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(codePoints[0]));
    return name ? std::string(name) : std::string();
}

}  // namespace

std::string gtkAccelerator(const KeyCombo& combo) {
    auto key = keyName(combo.key);
    if (key.empty()) return {};
    std::string out;
    if (combo.command) out += "<Primary>";
    if (combo.shift) out += "<Shift>";
    if (combo.option) out += "<Alt>";
    if (combo.control) out += "<Super>";
    return out + key;
}

std::string acceleratorLabel(const KeyCombo& combo) {
    const std::string accelerator = gtkAccelerator(combo);
    guint keyval = 0;
    GdkModifierType modifiers{};
    if (accelerator.empty() || !gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers) || keyval == 0)
        return {};
    char* label = gtk_accelerator_get_label(keyval, modifiers);
    std::string text = label ? label : "";
    g_free(label);
    return text;
}

}  // namespace quarn
