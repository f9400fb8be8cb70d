#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// The ambient background theme of the start page, stored by case name.
// enumFromText<AmbientTheme>(text) answers the theme of an exact case name.
enum class AmbientTheme { obsidian, aurora, liquid, cosmos, minimal };

inline constexpr EnumCase<AmbientTheme> kAmbientThemeCases[] = {
    {AmbientTheme::obsidian, "obsidian"}, {AmbientTheme::aurora, "aurora"}, {AmbientTheme::liquid, "liquid"},
    {AmbientTheme::cosmos, "cosmos"},     {AmbientTheme::minimal, "minimal"},
};
constexpr std::span<const EnumCase<AmbientTheme>> enumCases(AmbientTheme) {
    return kAmbientThemeCases;
}

// "Aurora", "Obsidian", …, translated.
std::string title(AmbientTheme theme);
// The one-line description ("Slow coloured light"), translated.
std::string subtitle(AmbientTheme theme);
// Drawn on a dark base: obsidian and cosmos.
constexpr bool isDark(AmbientTheme theme) { return theme == AmbientTheme::obsidian || theme == AmbientTheme::cosmos; }
// Moves while motion is allowed: aurora, liquid and cosmos.
constexpr bool isAnimated(AmbientTheme theme) {
    return theme == AmbientTheme::aurora || theme == AmbientTheme::liquid || theme == AmbientTheme::cosmos;
}

}  // namespace quarn
