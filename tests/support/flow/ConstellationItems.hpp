#pragma once

#include "base/Uuid.hpp"
#include "flow/ConstellationItem.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace quarn::test {

// A readable id: 00000000-0000-0000-0000-00000000000n.
inline Uuid constellationID(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *Uuid::parse(text);
}

// Tab n, titled "Tab n" and active n seconds after the epoch; in group
// `group` ("Group g", colour g mod 6) when one is given.
inline ConstellationItem constellationTab(int n, std::optional<std::string> url,
                                          std::optional<int> group = std::nullopt) {
    ConstellationItem item;
    item.id = constellationID(n);
    item.title = "Tab " + std::to_string(n);
    item.url = std::move(url);
    if (group) {
        item.groupID = constellationID(100000 + *group);
        item.groupName = "Group " + std::to_string(*group);
        item.colorIndex = *group % 6;
    }
    item.lastActive = Date{std::chrono::seconds(n)};
    return item;
}

}  // namespace quarn::test
