/*
 * Works out what the results page displays from its model: the content of the scroll area, the
 * filter chips, the footer control, labels and notes. It also decides when scrolling asks for more
 * and how the keyboard moves through and opens web results. The functions keep no state of their
 * own. The caller has to store the selection that arrow returns and pass it back in the next
 * KeyState.
 */
#include "search/SearchResultsPresenter.hpp"

#include "base/I18n.hpp"
#include "search/SearchActions.hpp"
#include "search/SearchPageModel.hpp"

#include <algorithm>

namespace quarn::SearchResultsPresenter {

Content content(const SearchPageModel& model) {
    using Case = SearchPageModel::Phase::Case;
    // A search not yet started looks the same as one in progress. A loaded page is checked again
    // on each call, so an image page whose visible images run out changes from results to empty.
    switch (model.phase().kind()) {
        case Case::idle:
        case Case::loading: return Content::placeholders;
        case Case::failed: return Content::error;
        case Case::loaded: return hasResultsToShow(model) ? Content::results : Content::empty;
    }
    return Content::placeholders;
}

bool hasResultsToShow(const SearchPageModel& model) {
    switch (model.kind()) {
        case SearchKind::web: return !model.web().empty();
        case SearchKind::images: return !model.visibleImages().empty();
        case SearchKind::videos: return !model.videos().empty();
    }
    return false;
}

bool hasFilters(const SearchPageModel& model) {
    return model.timeRange().has_value() || model.videoSource().has_value();
}

double columnLimit(SearchKind kind) { return kind == SearchKind::web ? 760 : 1180; }

double imagePlaceholderHeight(size_t index) {
    static constexpr double kHeights[] = {150, 210, 130, 180};
    return kHeights[index % 4];
}

bool showsSourceMenu(SearchKind kind) { return kind == SearchKind::videos; }
// Regular layout only, where the toggle always exists for videos.
bool showsLayoutToggle(SearchKind kind) { return kind == SearchKind::videos; }

Chip sourceChip(const std::optional<VideoSource>& source) {
    return {source ? title(*source) : tr("All platforms"), "play.tv", source.has_value()};
}

Chip dateChip(const std::optional<SearchTimeRange>& range) {
    return {range ? title(*range) : tr("Any time"), "calendar", range.has_value()};
}

std::string layoutToggleSymbol(bool videoGrid) { return videoGrid ? "list.bullet" : "square.grid.2x2"; }
std::string layoutToggleLabel(bool videoGrid) { return videoGrid ? tr("List view") : tr("Grid view"); }

// The order sets the precedence: a load in progress hides an earlier error, and an error hides the
// button even while more pages exist.
FooterControl footerControl(const SearchPageModel& model) {
    if (model.isLoadingMore()) return FooterControl::progress;
    if (model.loadMoreError()) return FooterControl::error;
    if (model.hasMore()) return FooterControl::moreButton;
    return FooterControl::nothing;
}

std::string moreButtonTitle(SearchKind kind) {
    return kind == SearchKind::web ? tr("More results") : tr("Show more");
}

std::string providerName(std::string_view provider) {
    if (provider == "tavily+wikimedia-commons") return "Tavily · Wikimedia Commons";
    if (provider == "tavily+oembed") return tr("Tavily · confirmed by each video platform");
    if (provider == "youtube") return "YouTube Data API";
    return "Tavily";
}

std::string attribution(std::string_view provider) {
    return trFormat("Quarn Search · results retrieved with %s", {providerName(provider)});
}

bool showsVideoNote(const SearchPageModel& model) {
    if (model.kind() != SearchKind::videos) return false;
    const auto& notices = model.notices();
    return std::ranges::find(notices, kVideoDurationNotice) != notices.end();
}

std::string videoNote() {
    return tr("Duration and date are shown when the platform publishes them. YouTube does not without its data API.");
}

// index ≥ count − distance, written so that small counts never wrap below zero.
bool webRowLoadsMore(size_t index, size_t count) { return index + kWebLoadMoreDistance >= count; }
// With 10 visible tiles and a distance of 6, index 4 is the first to ask, since 4 + 6 >= 10. With
// 6 tiles or fewer, every tile asks.
bool imageTileLoadsMore(size_t index, size_t visibleCount) { return index + kImageLoadMoreDistance >= visibleCount; }

std::optional<size_t> arrow(const KeyState& state, int step) {
    if (state.kind != SearchKind::web || state.webCount == 0 || state.fieldFocused) return std::nullopt;
    const long long count = static_cast<long long>(state.webCount);
    // Without a selection the start lies just outside the list, so Down lands on the first row (-1
    // + 1 = 0) and Up on the last (count - 1). The arithmetic is signed because -1 would wrap in
    // size_t.
    const long long start = state.selection ? static_cast<long long>(*state.selection) : (step > 0 ? -1 : count);
    // With 5 rows, Down from row 4 gives 5, clamped back to 4; a selection left beyond a shorter
    // list is pulled in the same way. The bounds are valid because an empty list has already
    // returned.
    return static_cast<size_t>(std::clamp(start + step, 0LL, count - 1));
}

std::optional<Url> returnTarget(const KeyState& state, const std::vector<WebResult>& web) {
    if (state.fieldFocused || state.kind != SearchKind::web) return std::nullopt;
    // The index is checked against the list passed in rather than webCount, because that list is
    // the one read below.
    if (!state.selection || *state.selection >= web.size()) return std::nullopt;
    // The open action refuses anything but http and https: such an address is
    // passed on like one that does not parse.
    return usableResultAddress(web[*state.selection].url);
}

}  // namespace quarn::SearchResultsPresenter
