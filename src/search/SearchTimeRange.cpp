/*
 * Gives each time range its translated label, looked up on each call; a value outside the enum
 * yields an empty string.
 */
#include "search/SearchTimeRange.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::string title(SearchTimeRange range) {
    switch (range) {
        case SearchTimeRange::day: return tr("Past 24 hours");
        case SearchTimeRange::week: return tr("Past week");
        case SearchTimeRange::month: return tr("Past month");
        case SearchTimeRange::year: return tr("Past year");
    }
    return {};
}

}  // namespace quarn
