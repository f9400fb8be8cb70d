#pragma once

#include "design/DynamicColor.hpp"
#include "design/LinearGradient.hpp"
#include "design/Rgba.hpp"

#include <span>
#include <string_view>

// The design system's colour tokens. Views take their colours from here instead of
// writing colour literals; sizes, radii and fonts belong to each component.
namespace quarn::Veru {

// Fixed hues, opaque.
inline constexpr Rgba obsidian{0.027, 0.031, 0.047};
inline constexpr Rgba midnight{0.043, 0.082, 0.188};
inline constexpr Rgba violet{0.486, 0.361, 1};
inline constexpr Rgba cyan{0.133, 0.827, 0.933};
inline constexpr Rgba blue{0.184, 0.42, 1};

// The application's accent colour ("AccentColor"): the brand blue, a little lighter
// on dark backgrounds so that it keeps its contrast.
inline constexpr DynamicColor accent{blue, {0.32, 0.52, 1}};

// Colours that follow the colour scheme of the subtree they are drawn in.
inline constexpr DynamicColor canvas{{0.933, 0.941, 0.961}, {0.055, 0.063, 0.086}};
inline constexpr DynamicColor background{Rgba::white(1), {0.078, 0.086, 0.11}};
inline constexpr DynamicColor controlFill{Rgba::white(1, 0.86), Rgba::white(1, 0.07)};
inline constexpr DynamicColor subtleFill{Rgba::white(0.965), Rgba::white(1, 0.055)};
inline constexpr DynamicColor hairline{Rgba::white(0, 0.10), Rgba::white(1, 0.09)};
inline constexpr DynamicColor hoverFill{Rgba::white(0, 0.06), Rgba::white(1, 0.08)};
inline constexpr DynamicColor selectionFill{Rgba::white(1), Rgba::white(1, 0.13)};
inline constexpr DynamicColor materialTint{{0.95, 0.96, 1, 0.55}, {0.06, 0.07, 0.11, 0.55}};
inline constexpr DynamicColor selectionEdgeTop{Rgba::white(1, 0.90), Rgba::white(1, 0.22)};
inline constexpr DynamicColor selectionEdgeBottom{Rgba::white(0, 0.10), Rgba::white(1, 0.04)};
inline constexpr DynamicColor link{{0.1, 0.27, 0.8}, {0.55, 0.72, 1}};

// Named system colours the components draw text and symbols with.
inline constexpr DynamicColor primary{Rgba::white(0, 0.85), Rgba::white(1, 0.88)};
inline constexpr DynamicColor secondary{Rgba::white(0, 0.50), Rgba::white(1, 0.55)};
inline constexpr DynamicColor tertiary{Rgba::white(0, 0.26), Rgba::white(1, 0.25)};
// Warnings: risky files, failures.
inline constexpr DynamicColor orange{{1, 0.584, 0}, {1, 0.624, 0.039}};

// Materials. GTK cannot blur what lies behind a widget, so each material is a
// translucent fill per scheme; the tint, rim and shadow layers go on top.
inline constexpr DynamicColor barMaterial{Rgba::white(0.97, 0.80), {0.11, 0.115, 0.14, 0.82}};
inline constexpr DynamicColor regularMaterial{Rgba::white(0.985, 0.78), {0.13, 0.135, 0.165, 0.80}};
inline constexpr DynamicColor thinMaterial{Rgba::white(1, 0.62), {0.16, 0.165, 0.2, 0.62}};

// Names other views use for the same values. References, so an alias can never differ.
inline constexpr const Rgba& night = obsidian;
inline constexpr const DynamicColor& sunken = canvas;
inline constexpr const DynamicColor& cardFill = subtleFill;
inline constexpr const DynamicColor& surfaceFill = controlFill;
inline constexpr const DynamicColor& chipFill = controlFill;
inline constexpr const DynamicColor& rowHighlight = hoverFill;
inline constexpr const DynamicColor& raisedFill = selectionFill;

// The six-colour palette behind stored colour indexes.
inline constexpr Rgba palette[6] = {blue, cyan, violet, {0.2, 0.78, 0.47}, {1, 0.62, 0.2}, {1, 0.37, 0.55}};

// The palette colour for any index, negative ones included (wraps modulo 6).
const Rgba& paletteColor(int index);
// The palette position paletteColor uses, 0 … 5.
int paletteIndex(int index);

// Violet, blue, cyan, evenly spaced.
const LinearGradient& diagonalGradient();    // top-leading to bottom-trailing
const LinearGradient& horizontalGradient();  // leading to trailing edge

inline const LinearGradient& accentGradient() { return diagonalGradient(); }
inline const LinearGradient& horizontalAccentGradient() { return horizontalGradient(); }
inline const LinearGradient& accentGradientHorizontal() { return horizontalGradient(); }

enum class Density { compact, regular };

// Every colour token under its CSS name (kebab case), aliases included; the style
// sheet is generated from this table.
struct NamedColor {
    std::string_view name;
    DynamicColor color;
};
std::span<const NamedColor> colorTable();

struct NamedGradient {
    std::string_view name;
    const LinearGradient& (*gradient)();
};
std::span<const NamedGradient> gradientTable();

}  // namespace quarn::Veru
