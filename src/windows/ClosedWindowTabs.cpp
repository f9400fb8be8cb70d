/*
 * Both changes assemble a complete new list and assign it to the entries property in one step,
 * instead of editing the stored list in place.
 */
#include "windows/ClosedWindowTabs.hpp"

#include <algorithm>

namespace quarn {

void ClosedWindowTabs::add(const Uuid& profileID, const std::vector<TabSnapshot>& tabs) {
    std::vector<Entry> list;
    for (const auto& tab : tabs)
        if (tab.url) list.push_back({profileID, tab});
    if (list.empty()) return;
    const auto& older = entries();
    list.insert(list.end(), older.begin(), older.end());
    // New tabs stand in front, so the cut falls on the tail: 3 new tabs ahead of 24 older ones
    // make 27, and the last 2 go.
    if (list.size() > kLimit) list.resize(kLimit);
    entries = std::move(list);
}

bool ClosedWindowTabs::hasTab(const Uuid& profileID) const {
    return std::ranges::any_of(entries(), [&](const Entry& e) { return e.profileID == profileID; });
}

std::optional<TabSnapshot> ClosedWindowTabs::takeNewest(const Uuid& profileID) {
    auto list = entries();
    auto it = std::ranges::find_if(list, [&](const Entry& e) { return e.profileID == profileID; });
    if (it == list.end()) return std::nullopt;
    TabSnapshot tab = std::move(it->tab);
    list.erase(it);
    entries = std::move(list);
    return tab;
}

}  // namespace quarn
