/*
 * Builds made-up lists of ConstellationItem for timing. Each builder seeds its own generator with
 * a fixed number, has tab() draw a title and a time from it, then adds the groups, addresses or
 * openers that shape its window. Those draws repeat from run to run, so adding or reordering one
 * changes the data measured; the ids come from Uuid::random(), outside that generator.
 */
#pragma once

// The windows of tabs the constellation benchmarks lay out: a realistic one
// (30 groups, the rest over 300 sites with a long tail, some openers), one
// group per tab, and two tabs per site.

#include "flow/ConstellationItem.hpp"

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quarn::bench {

inline ConstellationItem tab(int n, std::mt19937& random) {
    ConstellationItem item;
    item.id = Uuid::random();
    item.title = "Page " + std::to_string(n) + " about topic " + std::to_string(random() % 500);
    item.lastActive = Date(std::chrono::seconds(1'800'000'000 + static_cast<int>(random() % 100000)));
    return item;
}

inline std::vector<ConstellationItem> realistic(int count) {
    std::mt19937 random(1);
    std::vector<Uuid> groups(30);
    for (auto& g : groups) g = Uuid::random();
    std::vector<ConstellationItem> items;
    for (int n = 0; n < count; ++n) {
        auto item = tab(n, random);
        if (random() % 100 < 30) {
            const int g = static_cast<int>(random() % groups.size());
            item.groupID = groups[g];
            item.groupName = "Group " + std::to_string(g);
            item.colorIndex = g % 6;
        }
        // The power 2.5 crowds tabs onto the low site numbers: a draw of 5000 gives 0.5^2.5 * 300
        // = 53, so about half the tabs share sites 0 to 53, while 9999 still gives 299.
        const int site = static_cast<int>(std::pow(static_cast<double>(random() % 10000) / 10000.0, 2.5) * 300);
        item.url = "https://www.site" + std::to_string(site) + ".example/page/" + std::to_string(n);
        // At this point items holds just the earlier tabs, so an opener comes before its tab; n >
        // 0 also keeps the modulo from dividing by zero.
        if (n > 0 && random() % 5 == 0) item.parentID = items[random() % items.size()].id;
        items.push_back(std::move(item));
    }
    return items;
}

inline std::vector<ConstellationItem> groupPerTab(int count) {
    std::mt19937 random(2);
    std::vector<ConstellationItem> items;
    for (int n = 0; n < count; ++n) {
        auto item = tab(n, random);
        item.groupID = Uuid::random();
        item.groupName = "Solo " + std::to_string(n);
        item.colorIndex = n % 6;
        item.url = "https://solo.example/" + std::to_string(n);
        items.push_back(std::move(item));
    }
    return items;
}

inline std::vector<ConstellationItem> twoTabSites(int count) {
    std::mt19937 random(3);
    std::vector<ConstellationItem> items;
    for (int n = 0; n < count; ++n) {
        auto item = tab(n, random);
        // Tabs 6 and 7 both get pair3; an odd count leaves the last one alone.
        item.url = "https://pair" + std::to_string(n / 2) + ".example/" + std::to_string(n);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace quarn::bench
