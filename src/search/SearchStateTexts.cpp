/*
 * Chooses the titles, messages and symbols for the error and empty states of a search. Error
 * titles go by the code string, while error symbols and messages go by the error's kind, so a new
 * error may need an entry in both places. Titles and symbols fall back to a general one when
 * nothing specific applies.
 */
#include "search/SearchStateTexts.hpp"

#include "base/I18n.hpp"

#include <algorithm>
#include <initializer_list>

namespace quarn::SearchStateTexts {

namespace {

// An initializer_list does not own its elements. The rows are brace-initialised directly in a
// static table, which keeps their arrays alive; copying in a row built inside a function would
// leave its codes dangling.
struct TitleRow {
    std::initializer_list<std::string_view> codes;
    const char* title;
};

// First row holding the code wins.
const TitleRow kTitleRows[] = {
    {{"offline", "network"}, "You are offline"},
    {{"timeout", "provider_timeout"}, "The search took too long"},
    {{"rate_limited", "provider_rate_limited"}, "Too many searches right now"},
    {{"budget_exhausted", "provider_quota"}, "The search quota is used up for today"},
    {{"provider_not_configured", "provider_auth"}, "Quarn Search is not available"},
};

}  // namespace

std::string errorTitle(std::string_view code) {
    // The table holds untranslated text, and tr runs at each lookup rather than when the table is
    // initialised.
    for (const TitleRow& row : kTitleRows)
        if (std::ranges::find(row.codes, code) != row.codes.end()) return tr(row.title);
    return tr("The search could not be completed");
}

std::string_view errorSymbol(BackendError::Kind kind) {
    using K = BackendError::Kind;
    switch (kind) {
        case K::offline: return "wifi.slash";
        case K::timeout: return "clock.badge.exclamationmark";
        case K::rateLimited: return "hourglass";
        // These kinds are named instead of covered by a default, so a compiler can warn when a new
        // kind is not handled.
        case K::server:
        case K::unauthenticated:
        case K::invalidResponse: break;
    }
    return "exclamationmark.triangle";
}

std::string errorMessage(const BackendError& error) {
    if (error.kind == BackendError::Kind::offline)
        return tr("Check the internet connection, then try again. Pages you already opened stay available.");
    return error.message;
}

std::string_view kindSymbol(SearchKind kind) {
    switch (kind) {
        case SearchKind::web: break;
        case SearchKind::images: return "photo.on.rectangle";
        case SearchKind::videos: return "play.rectangle";
    }
    return "magnifyingglass";
}

std::string emptyTitle(std::string_view query) {
    return trFormat("No results for \u201C%s\u201D", {std::string(query)});
}

std::string emptyMessage(SearchKind kind) {
    if (kind == SearchKind::videos)
        return tr("No video on YouTube, Vimeo or Dailymotion could be confirmed for this search.");
    return tr("Try other words, or fewer of them.");
}

}  // namespace quarn::SearchStateTexts
