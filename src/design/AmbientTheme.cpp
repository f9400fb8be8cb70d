/*
 * Maps each ambient theme to its translated name and description. Neither switch has a default, so
 * a compiler that checks enum switches can point out a theme added without its texts.
 */
#include "design/AmbientTheme.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::string title(AmbientTheme theme) {
    switch (theme) {
        case AmbientTheme::obsidian: return tr("Obsidian");
        case AmbientTheme::aurora: return tr("Aurora");
        case AmbientTheme::liquid: return tr("Liquid");
        case AmbientTheme::cosmos: return tr("Cosmos");
        case AmbientTheme::minimal: return tr("Minimal");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

std::string subtitle(AmbientTheme theme) {
    switch (theme) {
        case AmbientTheme::obsidian: return tr("Deep black, no movement");
        case AmbientTheme::aurora: return tr("Slow coloured light");
        case AmbientTheme::liquid: return tr("Flowing glass");
        case AmbientTheme::cosmos: return tr("Depth of space");
        case AmbientTheme::minimal: return tr("Plain, no decoration");
    }
    return {};
}

}  // namespace quarn
