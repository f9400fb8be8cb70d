/*
 * Maps a kind to its translated label; a value outside the enumeration gives an empty string.
 */
#include "search/SearchKind.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::string title(SearchKind kind) {
    switch (kind) {
        case SearchKind::web: return tr("All");
        case SearchKind::images: return tr("Images");
        case SearchKind::videos: return tr("Videos");
    }
    return {};
}

}  // namespace quarn
