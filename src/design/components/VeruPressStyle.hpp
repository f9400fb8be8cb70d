#pragma once

#include "design/VeruHaptics.hpp"

#include <gtkmm/button.h>

#include <optional>

namespace quarn {

class VeruPressContent;

// The design system's one button style: no theme frame, and pressed feedback on the
// label (see VeruPressContent). Scales used by the system: 0.9 icon buttons, 0.8 tab
// close buttons, 0.85 clear buttons of search fields.
struct VeruPressStyle {
    double scale = 0.9;
    std::optional<VeruHaptics::Kind> haptic;

    // Styles `button`: its current child becomes the pressed label. The button's
    // :active state (pointer held inside, or keyboard activation) is the pressed flag.
    VeruPressContent& apply(Gtk::Button& button) const;
};

}  // namespace quarn
