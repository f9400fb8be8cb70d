#pragma once

#include "design/ColorScheme.hpp"
#include "design/DynamicColor.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The reader's three themes, stored by their raw text.
enum class ReaderTheme { automatic, paper, dark };

inline constexpr std::array<ReaderTheme, 3> allReaderThemes{ReaderTheme::automatic, ReaderTheme::paper,
                                                            ReaderTheme::dark};

// "auto", "paper", "dark".
std::string_view rawValue(ReaderTheme theme);
// The theme whose raw text is exactly `text`, or nothing.
std::optional<ReaderTheme> readerThemeFromRaw(std::string_view text);
// The theme a stored text stands for: any unknown text counts as automatic.
ReaderTheme effectiveReaderTheme(std::string_view text);
// "Automatic", "Paper", "Dark", localized.
std::string readerThemeTitle(ReaderTheme theme);
// The page colour (light and dark values; paper and dark are the same in both).
DynamicColor readerThemeBackground(ReaderTheme theme);
// The scheme the theme forces, or nothing for automatic (follows the window).
std::optional<ColorScheme> readerThemeScheme(ReaderTheme theme);

}  // namespace quarn
