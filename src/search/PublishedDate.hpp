#pragma once

#include "base/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The publication date of a result, from the shapes the service sends, tried in
// order: ISO 8601 with fractional seconds, ISO 8601 without, then
// "EEE, dd MMM yyyy HH:mm:ss zzz", "yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd HH:mm:ss"
// and "yyyy-MM-dd" read in the POSIX locale, zone-less ones as UTC. Nothing for
// absent, empty or any other text.
std::optional<Date> parsePublishedDate(std::optional<std::string_view> text);

// The label beside a web or video result: a relative phrase within 7 days of
// `now`, else the abbreviated date; nothing for an unreadable date or one more
// than a day after `now`.
std::optional<std::string> publishedLabel(std::optional<std::string_view> text, Date now);

}  // namespace quarn
