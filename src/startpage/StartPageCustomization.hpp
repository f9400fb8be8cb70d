#pragma once

#include "app/AppSettings.hpp"
#include "design/AmbientTheme.hpp"

#include <span>

namespace quarn {

// The switches of the start page's customizer, in the order they are shown,
// and the one settings field each writes. Every change makes a copy of the
// settings with only that field changed.
struct StartPageToggle {
    const char* label;  // untranslated; shown through tr()
    bool StartPageSettings::*field;
};

std::span<const StartPageToggle> startPageToggles();

AppSettings withToggle(AppSettings settings, const StartPageToggle& toggle, bool on);
AppSettings withAmbient(AppSettings settings, AmbientTheme theme);
AppSettings withAmbientMotion(AppSettings settings, bool enabled);

}  // namespace quarn
