#pragma once

#include "account/BackendError.hpp"
#include "base/Property.hpp"
#include "search/ImageResult.hpp"
#include "search/SearchAnswer.hpp"
#include "search/SearchClient.hpp"
#include "search/SearchContext.hpp"
#include "search/SearchKind.hpp"
#include "search/SearchPage.hpp"
#include "search/SearchQuery.hpp"
#include "search/SearchTimeRange.hpp"
#include "search/VideoResult.hpp"
#include "search/VideoSource.hpp"
#include "search/WebResult.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The state behind one results tab: the current search and its first page,
// further pages, the two filters, related earlier searches and what the image
// layout learns about pictures. Views read the properties and act through the
// operations; the filters, measured sizes and failed images are theirs to
// write. Every property notifies only on a real change.
//
// Main thread only. Held by shared pointer: requests hold the model weakly,
// and dropping it discards whatever is still under way.
class SearchPageModel : public std::enable_shared_from_this<SearchPageModel> {
public:
    static constexpr size_t kRelatedLimit = 6;
    static constexpr double kDefaultAspectRatio = 1.4;
    static constexpr double kMinimumAspectRatio = 0.45;
    static constexpr double kMaximumAspectRatio = 2.6;

    // The state of the current search's first page.
    class Phase {
    public:
        enum class Case { idle, loading, loaded, failed };

        static Phase idle() { return Phase(Case::idle, std::nullopt); }
        static Phase loading() { return Phase(Case::loading, std::nullopt); }
        static Phase loaded() { return Phase(Case::loaded, std::nullopt); }
        static Phase failed(BackendError error) { return Phase(Case::failed, std::move(error)); }

        Case kind() const { return case_; }
        // The error of a failed phase; none otherwise.
        const std::optional<BackendError>& error() const { return error_; }

        bool operator==(const Phase&) const = default;

    private:
        Phase(Case c, std::optional<BackendError> error) : case_(c), error_(std::move(error)) {}
        Case case_;
        std::optional<BackendError> error_;
    };

    // Pixel size of a loaded image.
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    static std::shared_ptr<SearchPageModel> create(std::shared_ptr<const SearchContext> context);

    SearchPageModel(const SearchPageModel&) = delete;
    SearchPageModel& operator=(const SearchPageModel&) = delete;

    // ---- Observable state
    Property<std::string> query;  // always cleaned
    Property<SearchKind> kind{SearchKind::web};
    Property<Phase> phase{Phase::idle()};
    Property<std::vector<WebResult>> web;
    Property<std::vector<ImageResult>> images;
    Property<std::vector<VideoResult>> videos;
    Property<std::optional<SearchAnswer>> answer;
    Property<std::vector<std::string>> notices;  // no repeats, ascending
    Property<std::string> provider;
    Property<bool> hasMore{false};
    Property<bool> isLoadingMore{false};
    Property<std::optional<BackendError>> loadMoreError;
    Property<int64_t> tookMs{0};
    Property<std::vector<std::string>> related;
    // The filters: a new value restarts the search (videoSource only for videos).
    Property<std::optional<SearchTimeRange>> timeRange;
    Property<std::optional<VideoSource>> videoSource;
    // Keyed by image result id; kept across searches.
    Property<std::map<std::string, Size>> measuredSizes;
    // Emptied by every new search.
    Property<std::set<std::string>> failedImages;

    const SearchContext& context() const { return *context_; }
    // The number of the last page applied.
    int64_t page() const { return page_; }

    // ---- Operations
    // A search as typed or read from a results address: cleaned, ignored when
    // empty or when it is the search already shown, recorded in the history
    // (not in private windows or with history off), then started.
    void submitSearch(std::string_view text, SearchKind kind);
    // Starts the current search again from page 1; nothing while the query is empty.
    void search(bool bypassCache);
    // Asks for the next page; nothing unless the first page is shown, there is
    // more, and no other page is on its way.
    void loadMore();
    // The query of one page, with the preferences as they are now.
    SearchQuery makeQuery(int64_t page) const;

    // For the image views: a measured size (not finite or negative: ignored),
    // and an image that failed to load.
    void recordMeasuredSize(const std::string& id, Size size);
    void markImageFailed(const std::string& id);

    std::vector<ImageResult> visibleImages() const;
    size_t resultCount() const;
    // The width-to-height ratio the image layout uses for the result.
    double aspectRatio(const ImageResult& image) const;
    // "640 × 480", or none when the size is unknown.
    std::optional<std::string> dimensionText(const ImageResult& image) const;

private:
    explicit SearchPageModel(std::shared_ptr<const SearchContext> context);

    // A request to the client and whether this model gave it up.
    struct Request {
        SearchClient::Handle handle;
        std::shared_ptr<bool> cancelled;
    };
    void cancelTask();
    Request startRequest(const SearchQuery& query, bool bypassCache, bool isLoadMore);
    void firstPageArrived(BackendResult<SearchPage> result);
    void nextPageArrived(BackendResult<SearchPage> result);
    void apply(const SearchPage& page, bool append);

    const std::shared_ptr<const SearchContext> context_;
    std::optional<Request> task_;
    int64_t page_ = 1;
};

}  // namespace quarn
