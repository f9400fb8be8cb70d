/*
 * Drives the start page's search field: it finds past searches for the typed text, moves the
 * highlight among them and loads the choice on Return. The list is computed afresh whenever it is
 * asked for, so the highlight is only an index and is checked against the current list before use.
 * The window is held weakly; once it is gone there are no matches, and typed text is not opened.
 */
#include "startpage/StartPageModel.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "library/SearchHistoryLibrary.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <ctime>

namespace quarn {

namespace {

constexpr const char* kBuiltInEngineID = "zododezozod";

}  // namespace

// The window state must already be owned by a shared_ptr, or the weak pointer stays empty. The
// observer captures `this`, so the model must stay at its address while the observer can run.
StartPageModel::StartPageModel(BrowserWindowState& state, std::shared_ptr<BrowserTab> tab)
    : state_(state.weak_from_this()), tab_(std::move(tab)) {
    query.observe([this](const std::string&) { selection = std::nullopt; });
}

std::string StartPageModel::greeting(Date time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    if (local.tm_hour >= 5 && local.tm_hour <= 11) return tr("Good morning");
    if (local.tm_hour >= 12 && local.tm_hour <= 17) return tr("Good afternoon");
    return tr("Good evening");
}

std::string StartPageModel::greeting() const {
    auto state = state_.lock();
    // The window's own clock is preferred; the system clock only stands in once the window is
    // gone.
    return greeting(state ? state->environment.now() : std::chrono::system_clock::now());
}

std::string StartPageModel::placeholder(const AppSettings& settings) {
    // searchEngine() already falls back to the built-in engine for an unknown id.
    const SearchEngine engine = settings.searchEngine();
    if (engine.id == kBuiltInEngineID) return tr("Search the web with Quarn Search");
    return trFormat("Search with %s or enter address", {engine.name});
}

bool StartPageModel::isPrivate() const {
    auto state = state_.lock();
    return state && state->profile->isPrivate;
}

std::vector<SearchHistoryItem> StartPageModel::searchMatches() const {
    if (!focused()) return {};
    auto state = state_.lock();
    if (!state || state->profile->isPrivate) return {};
    SearchHistoryLibrary* library = state->environment.searchHistory();
    if (!library) return {};
    // Preferences that were never stored count as permission: only a stored record with
    // keepSearchHistory off hides the list.
    if (auto preferences = library->storedSearchPreferences(); preferences && !preferences->keepSearchHistory)
        return {};
    return library->matchingSearches(query(), kMatchLimit);
}

bool StartPageModel::moveSelection(int step) {
    const auto matches = searchMatches();
    if (matches.empty()) return false;
    const int n = static_cast<int>(matches.size());
    // Without a highlight, Down starts before the first row and Up after the last. With n = 5,
    // Down gives -1 + 1 = 0 and Up gives 5 - 1 = 4.
    const int current = selection().value_or(step < 0 ? n : -1);
    // In C++ the remainder of a negative number is negative, so n is added before the second
    // remainder: Up from row 0 of 5 gives -1, then 4. Down from row 4 gives 5 % 5 = 0.
    selection = ((current + step) % n + n) % n;
    return true;
}

void StartPageModel::submitQuery() {
    // Read before the field is emptied, since that clears the highlight and changes the matches.
    // The range check covers a list that became shorter after the row was highlighted.
    const auto matches = searchMatches();
    if (auto index = selection(); index && *index >= 0 && *index < static_cast<int>(matches.size())) {
        openPastSearch(matches[*index].query);
        return;
    }
    // The text is copied first because the next line empties the field.
    const std::string text = query();
    query = std::string();
    if (auto state = state_.lock()) state->openInput(text, tab_, false);
}

void StartPageModel::openPastSearch(const std::string& text) {
    // The field is emptied even if no results address can be made for the text.
    query = std::string();
    auto address = searchResultsURL(text, SearchKind::web);
    if (!address) return;
    tab_->load(*address, true);
}

}  // namespace quarn
