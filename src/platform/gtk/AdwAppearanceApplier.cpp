/*
 * Maps each appearance mode to a libadwaita colour scheme and sets it on the default style
 * manager, so one call restyles the whole application and a later call replaces the earlier
 * choice.
 */
#include "platform/gtk/AdwAppearanceApplier.hpp"

#include <adwaita.h>

namespace quarn {

void AdwAppearanceApplier::apply(AppearanceMode mode) {
    AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;  // the desktop's preference
    switch (mode) {
        case AppearanceMode::system: scheme = ADW_COLOR_SCHEME_DEFAULT; break;
        case AppearanceMode::light: scheme = ADW_COLOR_SCHEME_FORCE_LIGHT; break;
        case AppearanceMode::dark: scheme = ADW_COLOR_SCHEME_FORCE_DARK; break;
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

}  // namespace quarn
