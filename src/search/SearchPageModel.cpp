/*
 * Runs the searches of one results page and keeps their outcome in observable properties. A
 * submitted text or a changed filter leads to search(), which gives up the request under way,
 * clears the old results and asks for page 1; loadMore() asks for the page after the last one
 * applied. Both go through startRequest, whose callback hands the outcome to firstPageArrived or
 * nextPageArrived, and apply() writes a page into the properties. Every request has its own
 * cancelled flag, so a late outcome of a replaced search is ignored.
 */
#include "search/SearchPageModel.hpp"

#include "search/SearchResultsAddress.hpp"
#include "sync/SyncedLibrary.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quarn {

namespace {

// A list as appending a page makes it: the old entries, then the page's
// entries whose ids are not among them. Entries of one page are not compared
// with each other.
template <typename Result>
std::vector<Result> appended(const std::vector<Result>& shown, const std::vector<Result>& page) {
    // Holds the old ids only: with a, b shown, a page of b, c, c gives a, b, c, c.
    std::unordered_set<std::string> ids;
    ids.reserve(shown.size());
    for (const auto& result : shown) ids.insert(result.id);
    std::vector<Result> out = shown;
    for (const auto& result : page)
        if (!ids.contains(result.id)) out.push_back(result);
    return out;
}

template <typename Result>
void put(Property<std::vector<Result>>& list, const std::vector<Result>& page, bool append) {
    list = append ? appended(list.get(), page) : page;
}

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + " \u00D7 " + std::to_string(height); }

}  // namespace

// The constructor is private, so make_shared could not call it. The model must be owned by a
// shared_ptr for weak_from_this() in startRequest to work.
std::shared_ptr<SearchPageModel> SearchPageModel::create(std::shared_ptr<const SearchContext> context) {
    return std::shared_ptr<SearchPageModel>(new SearchPageModel(std::move(context)));
}

SearchPageModel::SearchPageModel(std::shared_ptr<const SearchContext> context) : context_(std::move(context)) {
    // The filters are written by the results view; a real change restarts the search.
    timeRange.signalChanged().connect([this](const auto&) { search(false); });
    // makeQuery uses the source for videos only, so for another kind a restart would send the same
    // query.
    videoSource.signalChanged().connect([this](const auto&) {
        if (kind.get() == SearchKind::videos) search(false);
    });
}

void SearchPageModel::submitSearch(std::string_view text, SearchKind newKind) {
    const std::string cleaned = cleanSearchText(text);
    if (cleaned.empty()) return;
    // A failed search counts as already shown too: repeating it goes through search(), not through
    // here.
    if (cleaned == query.get() && newKind == kind.get() && phase.get().kind() != Phase::Case::idle) return;

    // Query and kind are set before search(), which builds its request from them.
    query = cleaned;
    kind = newKind;

    SyncedLibrary* library = context_->library;
    if (!context_->isPrivate) {
        const SearchPreferences preferences = context_->preferences ? context_->preferences() : SearchPreferences{};
        if (preferences.keepSearchHistory && library) {
            library->recordSearch(cleaned);
            if (context_->historyChanged) context_->historyChanged();
        }
    }
    // After recording: the query itself is never listed.
    related = library ? library->relatedSearches(cleaned, kRelatedLimit) : std::vector<std::string>{};

    search(false);
}

void SearchPageModel::search(bool bypassCache) {
    if (query.get().empty()) return;
    cancelTask();
    page_ = 1;
    loadMoreError = std::nullopt;
    isLoadingMore = false;
    const SearchQuery first = makeQuery(1);
    phase = Phase::loading();
    // All three lists are emptied because the kind may have changed since the last search.
    web = std::vector<WebResult>{};
    images = std::vector<ImageResult>{};
    videos = std::vector<VideoResult>{};
    answer = std::nullopt;
    // apply() merges into this list, so notices of the earlier search would otherwise carry over.
    notices = std::vector<std::string>{};
    hasMore = false;
    failedImages = std::set<std::string>{};
    task_ = startRequest(first, bypassCache, false);
}

void SearchPageModel::loadMore() {
    if (phase.get().kind() != Phase::Case::loaded || !hasMore.get() || isLoadingMore.get()) return;
    // Raised before the request goes out, so a second call returns above until nextPageArrived
    // lowers it.
    isLoadingMore = true;
    loadMoreError = std::nullopt;
    // The request it replaces has finished: it is not cancelled.
    task_ = startRequest(makeQuery(page_ + 1), false, true);
}

SearchQuery SearchPageModel::makeQuery(int64_t number) const {
    const SearchPreferences preferences = context_->preferences ? context_->preferences() : SearchPreferences{};
    const SearchKind current = kind.get();
    SearchQuery out;
    // Cleaned again because `query` is a public property that can be written without submitSearch.
    out.query = cleanSearchText(query.get());
    out.type = current;
    // An empty preference leaves the field unset instead of sending an empty code.
    if (!preferences.language.empty()) out.language = preferences.language;
    if (!preferences.region.empty()) out.region = preferences.region;
    out.page = number;
    out.timeRange = timeRange.get();
    out.safeSearch = preferences.safeSearch;
    out.summary = current == SearchKind::web && preferences.showSummary;
    if (current == SearchKind::videos) out.source = videoSource.get();
    return out;
}

void SearchPageModel::cancelTask() {
    // task_ is kept after its request has ended; cancelling that handle does nothing. For a live
    // request the flag is set first, because the client still delivers BackendCancelled and the
    // callback must ignore it.
    if (!task_) return;
    *task_->cancelled = true;
    task_->handle.cancel();
}

SearchPageModel::Request SearchPageModel::startRequest(const SearchQuery& request, bool bypassCache,
                                                       bool isLoadMore) {
    // Shared by the callback and the returned Request; a new flag for each request means that
    // giving one up leaves its successor alone.
    auto cancelled = std::make_shared<bool>(false);
    // Held weakly so that a pending request does not keep a closed page's model alive.
    std::weak_ptr<SearchPageModel> weak = weak_from_this();
    auto handle = context_->client->search(
        request, bypassCache, [weak, cancelled, isLoadMore](BackendResult<SearchPage> result) {
            // Back on the main thread: a request given up meanwhile, or a model
            // gone, changes nothing, whatever the outcome.
            auto self = weak.lock();
            if (!self || *cancelled) return;
            if (isLoadMore)
                self->nextPageArrived(std::move(result));
            else
                self->firstPageArrived(std::move(result));
        });
    return Request{std::move(handle), std::move(cancelled)};
}

void SearchPageModel::firstPageArrived(BackendResult<SearchPage> result) {
    if (result) {
        // The results are in place before the phase becomes loaded, so whoever reacts to the phase
        // finds them.
        apply(*result, false);
        phase = Phase::loaded();
        return;
    }
    // A cancellation this model did not ask for still changes nothing.
    if (const BackendError* error = backendError(result.error())) phase = Phase::failed(*error);
}

void SearchPageModel::nextPageArrived(BackendResult<SearchPage> result) {
    if (result) {
        // Advances only on success and by one, whatever number the service reports in the page.
        page_ += 1;
        apply(*result, true);
    } else if (const BackendError* error = backendError(result.error())) {
        loadMoreError = *error;
    }
    // Results, page and hasMore stay after a failure: the next loadMore asks for the same page.
    isLoadingMore = false;
}

void SearchPageModel::apply(const SearchPage& page, bool append) {
    // The list type held by the variant, not `kind`, selects the property to write.
    std::visit(
        [&](const auto& list) {
            using List = std::decay_t<decltype(list)>;
            // The choice must be made at compile time: put() needs the same element type on both
            // sides, so the other branches would not compile.
            if constexpr (std::is_same_v<List, std::vector<WebResult>>)
                put(web, list, append);
            else if constexpr (std::is_same_v<List, std::vector<ImageResult>>)
                put(images, list, append);
            else
                put(videos, list, append);
        },
        page.results.lists);
    // The answer and the timing describe the first page; further pages leave them as they are,
    // while provider and hasMore follow the latest page.
    if (!append) {
        answer = page.answer;
        tookMs = page.tookMs;
    }
    provider = page.provider;
    // The set removes repeats and sorts: notices a, c and a page with b, a give a, b, c.
    std::set<std::string> all(notices.get().begin(), notices.get().end());
    all.insert(page.notices.begin(), page.notices.end());
    notices = std::vector<std::string>(all.begin(), all.end());
    hasMore = page.hasMore;
}

void SearchPageModel::recordMeasuredSize(const std::string& id, Size size) {
    // Zero passes this test, so the readers below check for a positive height or width themselves.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) return;
    // Changed on a copy and assigned back, so that the property sees a new value and can notify.
    auto sizes = measuredSizes.get();
    sizes[id] = size;
    measuredSizes = std::move(sizes);
}

void SearchPageModel::markImageFailed(const std::string& id) {
    // Returns before the set is copied when the image is already known to have failed.
    if (failedImages.get().contains(id)) return;
    auto failed = failedImages.get();
    failed.insert(id);
    failedImages = std::move(failed);
}

std::vector<ImageResult> SearchPageModel::visibleImages() const {
    std::vector<ImageResult> out;
    for (const auto& image : images.get())
        if (!failedImages.get().contains(image.id)) out.push_back(image);
    return out;
}

size_t SearchPageModel::resultCount() const {
    switch (kind.get()) {
        case SearchKind::web:
            return web.get().size();
        case SearchKind::images:
            // Failed images are not counted, so this can be less than the size of `images`.
            return visibleImages().size();
        case SearchKind::videos:
            return videos.get().size();
    }
    return 0;
}

double SearchPageModel::aspectRatio(const ImageResult& image) const {
    std::optional<double> ratio;
    // The service's own dimensions win when both are positive; otherwise the measured size is
    // used, which also avoids dividing by zero.
    if (image.width && image.height && *image.width > 0 && *image.height > 0) {
        ratio = static_cast<double>(*image.width) / static_cast<double>(*image.height);
    } else if (auto found = measuredSizes.get().find(image.id);
               found != measuredSizes.get().end() && found->second.height > 0) {
        ratio = found->second.width / found->second.height;
    }
    if (!ratio) return kDefaultAspectRatio;
    // Keeps extreme pictures from distorting the layout: 640 by 480 stays about 1.33, 3000 by 500
    // gives 6 and becomes 2.6, 100 by 400 gives 0.25 and becomes 0.45.
    return std::clamp(*ratio, kMinimumAspectRatio, kMaximumAspectRatio);
}

std::optional<std::string> SearchPageModel::dimensionText(const ImageResult& image) const {
    if (image.width && image.height) return sizeText(*image.width, *image.height);
    if (auto found = measuredSizes.get().find(image.id);
        found != measuredSizes.get().end() && found->second.width > 0) {
        // Fractions are cut, not rounded: a measured 640.9 by 480.2 is shown as 640 by 480.
        return sizeText(static_cast<int64_t>(std::trunc(found->second.width)),
                        static_cast<int64_t>(std::trunc(found->second.height)));
    }
    return std::nullopt;
}

}  // namespace quarn
