#pragma once

#include "account/BackendError.hpp"
#include "search/SearchKind.hpp"

#include <string>
#include <string_view>

namespace quarn {

// The symbols and texts of a results page that failed or found nothing.
namespace SearchStateTexts {

// The title of a failure, from the backend's code compared exactly (case
// included); a code of no known group gives the general title.
std::string errorTitle(std::string_view code);
// The symbol of a failure follows its kind, independently of the title.
std::string_view errorSymbol(BackendError::Kind kind);
// Offline failures get a fixed hint; others show the backend's message as sent.
std::string errorMessage(const BackendError& error);

// The symbol of a kind of search (also that of its mode tab).
std::string_view kindSymbol(SearchKind kind);
// "No results for “query”".
std::string emptyTitle(std::string_view query);
std::string emptyMessage(SearchKind kind);

}  // namespace SearchStateTexts

}  // namespace quarn
