#pragma once

#include "base/Json.hpp"

#include <span>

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

}  // namespace quarn
