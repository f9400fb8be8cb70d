/*
 * Gives windows a session store, favourites, search history, settings and wall clock held in
 * memory. Requests are counted or listed so tests can check them, and time follows the manual
 * scheduler, so delays and dates move only when the test moves the clock.
 */
#include "support/windows/FakeWindowEnvironment.hpp"

#include "base/Text.hpp"

#include "tabs/BrowserTab.hpp"

namespace quarn::test {

namespace {
// 2026-01-01T00:00:00Z, reached when the scheduler's clock is at its start.
constexpr Date kWallStart{std::chrono::seconds(1'767'225'600)};
// Taken from a fresh scheduler, as the point from which now() measures elapsed time.
const Scheduler::Clock::time_point kSchedulerStart = ManualScheduler().now();
}  // namespace

// A request is counted even while terminating, but then no save is scheduled. Otherwise saves goes
// up only once the two-second delay has run out.
void FakeWindowEnvironment::scheduleSessionSave() {
    ++saveRequests;
    if (terminating) return;
    sessionSave.schedule(std::chrono::seconds(2), [this] { ++saves; });
}

std::shared_ptr<BrowserTab> FakeWindowEnvironment::makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) {
    return BrowserTab::create(std::move(profile), engine, platform, id);
}

bool FakeFavoritesLibrary::hasFavorite(const std::string& url) const {
    for (const auto& item : items)
        if (item.second == url) return true;
    return false;
}

FavoriteItem FakeFavoritesLibrary::addFavorite(const std::string& title, const std::string& url) {
    items.emplace_back(title, url);
    FavoriteItem made;
    made.title = title;
    made.url = url;
    return made;
}

void FakeFavoritesLibrary::removeFavorite(const std::string& url) {
    // Removes each entry with this address, as addFavorite does not stop duplicates.
    std::erase_if(items, [&](const auto& item) { return item.second == url; });
}

std::shared_ptr<BrowserWindowState> FakeWindowEnvironment::openWindow(const Profile& profile, bool isPrivate) {
    windowRequests.push_back({profile.id, isPrivate});
    // The request is listed first, so it shows up even when no opener is set and the result is
    // null.
    return windowOpener ? windowOpener(profile, isPrivate) : nullptr;
}

void FakeWindowEnvironment::setSettings(AppSettings settings) {
    storedSettings.push_back(settings);
    currentSettings = std::move(settings);
}

Date FakeWindowEnvironment::now() const {
    // With the scheduler 90 seconds past its start, this gives 00:01:30 on the first day.
    return kWallStart + std::chrono::duration_cast<Date::duration>(platform.clock.now() - kSchedulerStart);
}

std::vector<SearchHistoryItem> FakeSearchHistoryLibrary::matchingSearches(std::string_view text, size_t limit) const {
    ++reads;
    std::vector<SearchHistoryItem> found;
    const auto folded = text::toLower(text);
    // An empty text is contained in every string, so without this return it would match the whole
    // history. The read has been counted already.
    if (folded.empty()) return found;
    for (const auto& query : queries) {
        const auto candidate = text::toLower(query);
        // Matches inside the query without regard to case, but leaves out one equal to the text.
        // For "CAT", the queries "cat", "Cats" and "cat food" give the last two, or just "Cats"
        // with a limit of 1.
        if (candidate != folded && candidate.find(folded) != std::string::npos && found.size() < limit)
            found.push_back(SearchHistoryItem{1, Date{}, query});
    }
    return found;
}

}  // namespace quarn::test
