/*
 * Holds what a reader theme means: its stored text, title, page colour and forced scheme. Text
 * enters through readerThemeFromRaw, which reports an unknown value as nothing, or through
 * effectiveReaderTheme, which turns that nothing into automatic. The other functions take the enum
 * and answer from their own switch, so a new theme needs a case in each of them and an entry in
 * allReaderThemes.
 */
#include "design/ReaderTheme.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"

namespace quarn {

std::string_view rawValue(ReaderTheme theme) {
    switch (theme) {
        case ReaderTheme::automatic: return "auto";
        case ReaderTheme::paper: return "paper";
        case ReaderTheme::dark: return "dark";
    }
    // A value outside the enum falls back to automatic, as in readerThemeBackground and
    // readerThemeScheme.
    return "auto";
}

std::optional<ReaderTheme> readerThemeFromRaw(std::string_view text) {
    for (ReaderTheme theme : allReaderThemes) {
        if (rawValue(theme) == text) return theme;
    }
    return std::nullopt;
}

ReaderTheme effectiveReaderTheme(std::string_view text) {
    return readerThemeFromRaw(text).value_or(ReaderTheme::automatic);
}

std::string readerThemeTitle(ReaderTheme theme) {
    switch (theme) {
        case ReaderTheme::automatic: return tr("Automatic");
        case ReaderTheme::paper: return tr("Paper");
        case ReaderTheme::dark: return tr("Dark");
    }
    return {};
}

DynamicColor readerThemeBackground(ReaderTheme theme) {
    switch (theme) {
        case ReaderTheme::automatic: return Veru::background;
        case ReaderTheme::paper: return DynamicColor::fixed({0.976, 0.957, 0.918});
        case ReaderTheme::dark: return DynamicColor::fixed(Veru::obsidian);
    }
    return Veru::background;
}

std::optional<ColorScheme> readerThemeScheme(ReaderTheme theme) {
    switch (theme) {
        case ReaderTheme::automatic: return std::nullopt;
        case ReaderTheme::paper: return ColorScheme::light;
        case ReaderTheme::dark: return ColorScheme::dark;
    }
    return std::nullopt;
}

}  // namespace quarn
