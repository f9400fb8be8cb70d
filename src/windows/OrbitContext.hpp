#pragma once

namespace quarn {

// What the Orbit ring needs to know of its window to choose its commands.
// Built afresh each time the ring is drawn.
struct OrbitContext {
    bool isCompact = false;        // always false in a desktop window
    bool hasPage = false;          // the selected tab has an address
    bool isSearchResults = false;  // that address is a search results page
    bool isPrivate = false;
    bool hasReader = false;  // the selected tab holds a reader article
    bool aiEnabled = false;
    bool isSignedIn = false;
    int tabCount = 0;  // visible tabs
    bool hasOtherDevices = false;

    bool operator==(const OrbitContext&) const = default;
};

}  // namespace quarn
