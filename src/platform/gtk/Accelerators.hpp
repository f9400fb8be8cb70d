#pragma once

#include "windows/KeyCombo.hpp"

#include <string>

namespace quarn {

// The GTK accelerator text of a stored key combination, for menus and
// application actions: command → <Primary> (Ctrl), option → <Alt>,
// control → <Super>, shift → <Shift>; the key by its GDK key name
// ("t", "comma", "bracketleft", "Left", "BackSpace" for "delete").
// Empty when the combination has no key or a key GTK cannot name.
std::string gtkAccelerator(const KeyCombo& combo);

}  // namespace quarn
