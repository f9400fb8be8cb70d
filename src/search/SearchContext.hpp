#pragma once

#include "search/SearchPreferences.hpp"

#include <functional>

namespace quarn {

class SearchClient;
class SyncedLibrary;

// What a results page needs of the application, filled by the environment for
// one tab. The client and the library belong to the services hub, which
// outlives every tab; the two functions hold the hub weakly. Main thread only.
struct SearchContext {
    SearchClient* client = nullptr;    // the application's one search client
    SyncedLibrary* library = nullptr;  // none in a private window
    bool isPrivate = false;
    // The search preferences as they are now; asked anew at every use.
    std::function<SearchPreferences()> preferences;
    // Tells the application that the synchronised search history changed.
    std::function<void()> historyChanged;
};

}  // namespace quarn
