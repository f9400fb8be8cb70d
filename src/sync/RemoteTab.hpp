#pragma once

#include "base/Json.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace quarn {

// One tab as another device sees it: inside the tab lists of a device and inside hand-offs.
struct RemoteTab {
    std::string title;
    std::string url;

    static RemoteTab fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const RemoteTab&, const RemoteTab&) = default;
};

}  // namespace quarn

template <>
struct std::hash<quarn::RemoteTab> {
    size_t operator()(const quarn::RemoteTab& tab) const noexcept {
        size_t h = std::hash<std::string>{}(tab.title);
        return h ^ (std::hash<std::string>{}(tab.url) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
