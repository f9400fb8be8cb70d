/*
 * Builds the suggestion rows for the text typed in the address field and carries out the chosen
 * one. updateSuggestions gathers the typed text itself, past searches, open tabs, bookmarks and
 * history in that order, and a shared set of seen keys lets the earlier source win. scheduleUpdate
 * runs the same work after a delay, moveSelection steps through the result, and choose clears the
 * editing state before it acts on the window.
 */
#include "library/AddressBarModel.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "library/InputResolution.hpp"
#include "library/SearchHistoryLibrary.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <set>

namespace quarn {

namespace {

AddressSuggestion row(AddressSuggestion::Kind kind, std::string title, std::string subtitle, std::string value) {
    AddressSuggestion suggestion;
    suggestion.kind = kind;
    suggestion.title = std::move(title);
    suggestion.subtitle = std::move(subtitle);
    suggestion.value = std::move(value);
    return suggestion;
}

std::optional<std::string> hostOf(const Url& address) {
    if (!address.hasAuthority()) return std::nullopt;
    return address.host();
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, as an empty one matches at every position.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The name shown in "Search with %s": the selectable engine whose template
// points at the search address's host, else the current engine.
std::string engineName(const Url& searchAddress, const std::vector<SearchEngine>& engines,
                       const SearchEngine& current) {
    const auto host = hostOf(searchAddress);
    for (const auto& engine : engines) {
        // The placeholder is filled with a dummy word so that the template parses as an address.
        // When two engines share a host, the first in the list gives the name.
        auto sample = Url::parse(replaceAll(engine.urlTemplate, "%s", "x"));
        if (sample && hostOf(*sample) == host) return engine.name;
    }
    return current.name;
}

// The built-in results page of a web search for the query.
std::optional<Url> builtInSearchAddress(std::string_view query) {
    const auto cleaned = cleanSearchText(query);
    if (cleaned.empty()) return std::nullopt;
    return searchURL(cleaned, kFallbackSearchTemplate);
}

}  // namespace

AddressBarModel::AddressBarModel(Scheduler& scheduler) : pendingUpdate_(scheduler) {}

bool AddressBarModel::showsSuggestions() const { return isEditing() && userTyped() && !suggestions().empty(); }

void AddressBarModel::updateSuggestions(BrowserWindowState& window) {
    const std::string typed(text::trimSpaces(text()));
    // Blank text, or text the user did not type, empties the list; the selection goes with it
    // because it is an index into that list.
    if (!isEditing() || !userTyped() || typed.empty()) {
        suggestions = std::vector<AddressSuggestion>();
        selection = std::nullopt;
        return;
    }

    std::vector<AddressSuggestion> rows;
    // Keys are addresses as they stand, and lower-cased queries prefixed with "search:" so that a
    // query cannot collide with an address.
    std::set<std::string> seen;
    const auto settings = window.environment.settings();
    const auto engines = settings.searchEngines();
    const auto current = settings.searchEngine();
    const auto& profile = *window.profile;

    // The text itself; it marks nothing as seen.
    std::vector<SearchEngineTerms> keywords;
    keywords.reserve(engines.size());
    for (const auto& engine : engines) keywords.push_back({engine.shortcut, engine.urlTemplate});
    if (auto resolved = resolveInput(typed, {current.shortcut, current.urlTemplate}, keywords)) {
        if (resolved->kind == ResolvedInput::Kind::url) {
            rows.push_back(row(AddressSuggestion::Kind::address, resolved->url.absoluteString(), tr("Open address"), typed));
        } else {
            rows.push_back(row(AddressSuggestion::Kind::search, typed,
                               trFormat("Search with %s", {engineName(resolved->url, engines, current)}),
                               typed));
        }
    }

    if (!profile.isPrivate) {
        if (auto* library = window.environment.searchHistory()) {
            const auto preferences = library->storedSearchPreferences();
            // Past searches are offered when no preferences are stored; only a stored refusal
            // turns them off.
            if (!preferences || preferences->keepSearchHistory) {
                for (const auto& past : library->matchingSearches(typed, kPastSearchLimit)) {
                    const auto& query = past.query;
                    if (!seen.insert("search:" + text::toLower(query)).second) continue;
                    rows.push_back(row(AddressSuggestion::Kind::pastSearch, query, tr("Search again"), query));
                }
            }
        }
    }

    const auto lowered = text::toLower(typed);
    const auto selectedID = window.selectedTabID();
    for (const auto& tab : window.tabs()) {
        // The selected tab is skipped before its address is marked as seen, so a bookmark or
        // history entry for the same page can still appear.
        if (tab->id == selectedID || !tab->url()) continue;
        const auto& address = tab->url()->absoluteString();
        const auto title = tab->displayTitle();
        if (text::toLower(title).find(lowered) == std::string::npos && text::toLower(address).find(lowered) == std::string::npos)
            continue;
        if (!seen.insert(address).second) continue;
        // Tabs never take the list past four rows; a tab left out still hides
        // its address from the bookmark and history rows.
        if (rows.size() > kTabRowsUpTo) continue;
        auto tabRow = row(AddressSuggestion::Kind::tab, title, tr("Switch to tab"), address);
        // Lets choose find this very tab again; the address in value is the fallback if it has
        // closed by then.
        tabRow.tabID = tab->id;
        rows.push_back(std::move(tabRow));
    }

    if (settings.suggestFromBookmarks && profile.bookmarks) {
        for (const auto& bookmark : profile.bookmarks->search(typed, kBookmarkLimit)) {
            if (!bookmark.url || !seen.insert(*bookmark.url).second) continue;
            rows.push_back(row(AddressSuggestion::Kind::bookmark, bookmark.title, *bookmark.url, *bookmark.url));
        }
    }

    // A private profile gets neither history rows nor past searches, but open tabs and bookmarks
    // still appear.
    if (settings.suggestFromHistory && !profile.isPrivate && profile.history) {
        for (const auto& entry : profile.history->suggest(typed, kHistoryLimit)) {
            if (!seen.insert(entry.url).second) continue;
            rows.push_back(row(AddressSuggestion::Kind::history, entry.title.empty() ? entry.url : entry.title,
                               entry.url, entry.url));
        }
    }

    // The selection is an index, so it must not outlive the rows it was made for.
    if (suggestions.set(std::move(rows))) selection = std::nullopt;
}

void AddressBarModel::scheduleUpdate(std::weak_ptr<BrowserWindowState> window) {
    // The weak pointer keeps a pending update from holding the window state alive. The text is
    // read when the delay ends, so the update uses what the field holds then.
    pendingUpdate_.schedule(kSuggestionDelay, [this, window = std::move(window)] {
        if (auto state = window.lock()) updateSuggestions(*state);
    });
}

void AddressBarModel::cancelPendingUpdate() { pendingUpdate_.cancel(); }

// Steps with wrap-around, using signed numbers because the start may be negative. With 5 rows,
// moving -1 from row 0 gives -1, then 4, the last row; +1 from row 4 gives 5, then 0. Without a
// selection, a positive step lands on the first row and any other on the last.
void AddressBarModel::moveSelection(int delta) {
    const auto count = static_cast<long>(suggestions().size());
    if (count == 0) return;
    long start;
    if (const auto current = selection())
        start = static_cast<long>(*current) + delta;
    else
        start = delta <= 0 ? count - 1 : 0;
    selection = static_cast<size_t>(((start % count) + count) % count);
}

void AddressBarModel::choose(const AddressSuggestion& suggestion, BrowserWindowState& window) {
    // Also cancels a pending update, so no delayed run follows the choice.
    reset();
    bool handled = false;
    switch (suggestion.kind) {
    case AddressSuggestion::Kind::tab:
        if (auto tab = window.findTab(suggestion.tabID)) {
            window.selectTab(tab);
            handled = true;
        }
        break;
    case AddressSuggestion::Kind::pastSearch:
        // Set before the address is built, so a past query never reaches openInput, even when it
        // cleans to nothing. It goes straight to the built-in results page and is not resolved
        // again as a possible address.
        handled = true;
        if (auto address = builtInSearchAddress(suggestion.value)) {
            if (auto tab = window.selectedTab())
                tab->load(*address, true);
            else
                window.openTab(*address, true, nullptr, nullptr);
        }
        break;
    default:
        break;
    }
    // Typed text, bookmarks and history entries open here, as does a tab row whose tab no longer
    // exists.
    if (!handled) window.openInput(suggestion.value, nullptr, false);
    // Counting up gives each request a new value, so two choices in a row remain distinct.
    window.pageFocusRequest = window.pageFocusRequest() + 1;
}

void AddressBarModel::reset() {
    cancelPendingUpdate();
    text = std::string();
    isEditing = false;
    userTyped = false;
    suggestions = std::vector<AddressSuggestion>();
    selection = std::nullopt;
}

}  // namespace quarn
