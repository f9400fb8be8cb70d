/*
 * Picks an icon button's symbol and fill colours, resolved for one colour scheme. The states are
 * tested in order: active, then enabled, then disabled.
 */
#include "design/VeruIconButtonAppearance.hpp"

#include "design/Veru.hpp"

namespace quarn {

VeruIconButtonAppearance VeruIconButtonAppearance::resolve(bool isActive, bool isEnabled, bool hovering,
                                                           const std::optional<DynamicColor>& tint,
                                                           ColorScheme scheme) {
    constexpr Rgba clear{0, 0, 0, 0};
    if (isActive) {
        // The fill is derived from the resolved symbol colour, so both keep the same hue.
        const Rgba color = (tint ? *tint : Veru::accent).resolve(scheme);
        return {color, color.opacity(0.16)};
    }
    if (isEnabled) {
        const Rgba symbol = tint ? tint->resolve(scheme) : Veru::primary.resolve(scheme).opacity(0.78);
        return {symbol, hovering ? Veru::hoverFill.resolve(scheme) : clear};
    }
    // Hovering plays no part here. A tint is not dimmed, so a tinted button looks the same
    // disabled as enabled and not hovered.
    const Rgba symbol = tint ? tint->resolve(scheme) : Veru::primary.resolve(scheme).opacity(0.30);
    return {symbol, clear};
}

}  // namespace quarn
