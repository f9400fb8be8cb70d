/*
 * Defines the four recency limits of a search, the raw text that stands for each, and the label to
 * display.
 */
#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// How recent search results must be.
enum class SearchTimeRange { day, week, month, year };

inline constexpr EnumCase<SearchTimeRange> kSearchTimeRangeCases[] = {{SearchTimeRange::day, "day"},
                                                                      {SearchTimeRange::week, "week"},
                                                                      {SearchTimeRange::month, "month"},
                                                                      {SearchTimeRange::year, "year"}};
// The value passed is ignored. Only its type selects the overload, so each enum can offer its own
// table under this one name.
constexpr std::span<const EnumCase<SearchTimeRange>> enumCases(SearchTimeRange) {
    return kSearchTimeRangeCases;
}

// "Past 24 hours", "Past week", …, translated.
std::string title(SearchTimeRange range);

}  // namespace quarn
