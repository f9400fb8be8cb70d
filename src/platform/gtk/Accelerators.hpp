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

// The combination as menus show it: GTK's label of its accelerator
// ("Shift+Ctrl+T"). Empty when it has no accelerator.
std::string acceleratorLabel(const KeyCombo& combo);

}  // namespace quarn
