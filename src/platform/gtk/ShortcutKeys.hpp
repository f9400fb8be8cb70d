#pragma once

#include "windows/KeyPress.hpp"

#include <gdk/gdk.h>

namespace quarn {

// A GDK key press as the shortcut recorder reads it: the arrows, Return and
// KP_Enter, Tab and ISO_Left_Tab, BackSpace ("delete") and space by name,
// Escape as such, a bare modifier key as such, any other key by the character
// of its keyval (none for keys such as F5). Ctrl is command, Alt option,
// Super control.
KeyPress keyPressFrom(guint keyval, GdkModifierType state);

// Hands the key press to the recorder that is recording, if any: true when it
// took the press, which then goes no further.
bool offerToShortcutRecorder(guint keyval, GdkModifierType state);

}  // namespace quarn
