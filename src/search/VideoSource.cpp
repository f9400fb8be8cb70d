/*
 * Supplies the names that VideoResult::platformName shows for recognised platforms; a value
 * outside the enum gives an empty string.
 */
#include "search/VideoSource.hpp"

namespace quarn {

std::string title(VideoSource source) {
    switch (source) {
        case VideoSource::youtube: return "YouTube";
        case VideoSource::vimeo: return "Vimeo";
        case VideoSource::dailymotion: return "Dailymotion";
    }
    return {};
}

}  // namespace quarn
