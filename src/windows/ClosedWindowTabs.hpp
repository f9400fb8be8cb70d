#pragma once

#include "base/Property.hpp"
#include "base/Uuid.hpp"
#include "windows/TabSnapshot.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace quarn {

// The tabs of windows closed while the application runs, so that Reopen
// Closed Tab in another window can bring them back once that window's own
// list is used up. Newest first, at most kLimit over all profiles; each entry
// remembers its profile and is reopened only in a window of that profile, so
// one profile's pages and their back/forward lists never surface in another.
// Kept in memory only. Main thread only.
class ClosedWindowTabs {
public:
    static constexpr size_t kLimit = 25;

    struct Entry {
        Uuid profileID;
        TabSnapshot tab;

        bool operator==(const Entry&) const = default;
    };

    // Newest first.
    Property<std::vector<Entry>> entries;

    // Remembers the tabs of a window that just closed, given in tab order:
    // they go in front of older entries, still in tab order, so reopening
    // them one by one rebuilds the strip in its order. Tabs without an
    // address are skipped; the oldest entries beyond kLimit are dropped.
    void add(const Uuid& profileID, const std::vector<TabSnapshot>& tabs);

    // Whether an entry of this profile is waiting.
    bool hasTab(const Uuid& profileID) const;

    // Takes out the newest entry of this profile.
    std::optional<TabSnapshot> takeNewest(const Uuid& profileID);
};

}  // namespace quarn
