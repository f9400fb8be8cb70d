#pragma once

#include "design/ColorScheme.hpp"
#include "design/DynamicColor.hpp"
#include "design/Rgba.hpp"

#include <optional>

namespace quarn {

// The colours of an icon button in one state.
struct VeruIconButtonAppearance {
    Rgba symbol;
    Rgba fill;

    // active: tint or accent, on the same at 16 %; inactive: the tint at full strength
    // or the primary colour at 78 % (30 % when disabled), on the hover fill only while
    // hovered and enabled. The active state ignores the enabled flag.
    static VeruIconButtonAppearance resolve(bool isActive, bool isEnabled, bool hovering,
                                            const std::optional<DynamicColor>& tint, ColorScheme scheme);

    friend bool operator==(const VeruIconButtonAppearance&, const VeruIconButtonAppearance&) = default;
};

}  // namespace quarn
