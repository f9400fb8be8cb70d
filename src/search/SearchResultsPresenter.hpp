#pragma once

#include "base/Url.hpp"
#include "search/SearchKind.hpp"
#include "search/SearchTimeRange.hpp"
#include "search/VideoSource.hpp"
#include "search/WebResult.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class SearchPageModel;

// What the results page shows and how it answers the keyboard, worked out
// from its model and its own state. The GTK page only draws what this says.
namespace SearchResultsPresenter {

// The user default that keeps video results as a grid (true) or a list.
inline constexpr const char* kVideoGridKey = "zododezozod.videoGrid";
inline constexpr bool kVideoGridDefault = true;
// The notice after which the page explains missing video durations and dates.
inline constexpr const char* kVideoDurationNotice = "video-duration-unavailable-without-youtube-data-api";

// Points: the regular layout (the only one this platform has).
inline constexpr double kHorizontalPadding = 28;
inline constexpr double kSearchFieldMaxWidth = 620;
inline constexpr double kImageColumnWidth = 220;
inline constexpr double kImageSpacing = 10;
inline constexpr double kVideoGridMinimumColumn = 270;
inline constexpr double kVideoPlaceholderMinimumColumn = 260;
inline constexpr size_t kWebLoadMoreDistance = 3;
inline constexpr size_t kImageLoadMoreDistance = 6;
inline constexpr size_t kWebPlaceholderRows = 6;
inline constexpr size_t kImagePlaceholderBlocks = 12;
inline constexpr size_t kVideoPlaceholderCells = 6;

// What stands in the scroll area.
enum class Content { placeholders, error, empty, results };
Content content(const SearchPageModel& model);
// Whether the model's kind has anything to show (images: once failed ones are out).
bool hasResultsToShow(const SearchPageModel& model);
bool hasFilters(const SearchPageModel& model);

// The widest the results column gets for a kind.
double columnLimit(SearchKind kind);

// The height of image placeholder `index`: 150, 210, 130, 180 over and over.
double imagePlaceholderHeight(size_t index);

// The filters of the header.
struct Chip {
    std::string text;
    std::string symbol;
    bool isActive = false;
    bool operator==(const Chip&) const = default;
};
bool showsSourceMenu(SearchKind kind);
bool showsLayoutToggle(SearchKind kind);
Chip sourceChip(const std::optional<VideoSource>& source);
Chip dateChip(const std::optional<SearchTimeRange>& range);
// The toggle shows what pressing it switches to.
std::string layoutToggleSymbol(bool videoGrid);
std::string layoutToggleLabel(bool videoGrid);

// The footer's load-more control: the first that applies.
enum class FooterControl { progress, error, moreButton, nothing };
FooterControl footerControl(const SearchPageModel& model);
std::string moreButtonTitle(SearchKind kind);
// The provider's name, compared exactly; any other value is "Tavily".
std::string providerName(std::string_view provider);
std::string attribution(std::string_view provider);
// Only under video results, and only with the exact notice code.
bool showsVideoNote(const SearchPageModel& model);
std::string videoNote();

// Whether a web row or image tile coming into view asks for the next page.
bool webRowLoadsMore(size_t index, size_t count);
bool imageTileLoadsMore(size_t index, size_t visibleCount);

// The keyboard selection of web results. Each answers none for a key the
// page ignores, which then goes on to the rest of the window.
struct KeyState {
    SearchKind kind = SearchKind::web;
    size_t webCount = 0;
    bool fieldFocused = false;
    std::optional<size_t> selection;
};
// step +1 for Down, -1 for Up; the new selection, clamped to the list.
std::optional<size_t> arrow(const KeyState& state, int step);
// The address Return opens in the same tab.
std::optional<Url> returnTarget(const KeyState& state, const std::vector<WebResult>& web);

}  // namespace SearchResultsPresenter

}  // namespace quarn
