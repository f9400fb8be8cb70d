/*
 * Serves the design colours and gradients both directly, through index and gradient functions, and
 * by text name, through two tables that callers can walk. The gradients and tables built here are
 * function-local statics, created on first call and kept for the rest of the program, so callers
 * get views and references they don't own.
 */
#include "design/Veru.hpp"

namespace quarn::Veru {

// Maps every int onto 0 … 5, so negative indexes wrap backwards: −1 gives −1, then 5, then 5,
// while 8 gives 2, then 8, and the outer remainder brings it back to 2.
int paletteIndex(int index) {
    // The remainder keeps the sign of index (−5 … 5), so adding 6 never overflows.
    return (index % 6 + 6) % 6;
}

const Rgba& paletteColor(int index) { return palette[paletteIndex(index)]; }

const LinearGradient& diagonalGradient() {
    // Must stay static, since the function returns a reference to it.
    static const LinearGradient gradient{LinearGradient::Direction::diagonal, {violet, blue, cyan}};
    return gradient;
}

const LinearGradient& horizontalGradient() {
    static const LinearGradient gradient{LinearGradient::Direction::horizontal, {violet, blue, cyan}};
    return gradient;
}

std::span<const NamedColor> colorTable() {
    // Plain colours are wrapped with DynamicColor::fixed to fit the element type.
    static const NamedColor table[] = {
        {"obsidian", DynamicColor::fixed(obsidian)},
        {"midnight", DynamicColor::fixed(midnight)},
        {"violet", DynamicColor::fixed(violet)},
        {"cyan", DynamicColor::fixed(cyan)},
        {"blue", DynamicColor::fixed(blue)},
        {"accent", accent},
        {"canvas", canvas},
        {"background", background},
        {"control-fill", controlFill},
        {"subtle-fill", subtleFill},
        {"hairline", hairline},
        {"hover-fill", hoverFill},
        {"selection-fill", selectionFill},
        {"material-tint", materialTint},
        {"selection-edge-top", selectionEdgeTop},
        {"selection-edge-bottom", selectionEdgeBottom},
        {"link", link},
        {"primary", primary},
        {"secondary", secondary},
        {"tertiary", tertiary},
        {"bar-material", barMaterial},
        {"regular-material", regularMaterial},
        {"thin-material", thinMaterial},
        {"palette-0", DynamicColor::fixed(palette[0])},
        {"palette-1", DynamicColor::fixed(palette[1])},
        {"palette-2", DynamicColor::fixed(palette[2])},
        {"palette-3", DynamicColor::fixed(palette[3])},
        {"palette-4", DynamicColor::fixed(palette[4])},
        {"palette-5", DynamicColor::fixed(palette[5])},
        // Aliases.
        {"night", DynamicColor::fixed(night)},
        {"sunken", sunken},
        {"card-fill", cardFill},
        {"surface-fill", surfaceFill},
        {"chip-fill", chipFill},
        {"row-highlight", rowHighlight},
        {"raised-fill", raisedFill},
    };
    // The span takes its length from the array, so a new row needs no count updated.
    return table;
}

std::span<const NamedGradient> gradientTable() {
    // Rows hold function addresses, so building this table creates no gradient; that waits until a
    // caller invokes the entry.
    static const NamedGradient table[] = {
        {"diagonal-gradient", &diagonalGradient},
        {"horizontal-gradient", &horizontalGradient},
        {"accent-gradient", &accentGradient},
        {"horizontal-accent-gradient", &horizontalAccentGradient},
        {"accent-gradient-horizontal", &accentGradientHorizontal},
    };
    return table;
}

}  // namespace quarn::Veru
