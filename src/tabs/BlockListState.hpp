#pragma once

#include "base/Json.hpp"
#include "tabs/BlockListSource.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Name of the file in the storage root that holds the one BlockListState.
inline constexpr std::string_view kBlockListsFileName = "block-lists.json";

// Every block-list source and the hosts downloaded for each.
struct BlockListState {
    std::vector<BlockListSource> sources;  // in the order the user sees them
    // Source id text (upper-case UUID) -> hosts of its last download, ascending.
    // Entries for ids of no source are never read.
    std::map<std::string, std::vector<std::string>> domainsBySource;

    // The stored hosts of the enabled sources, source by source in order;
    // a host may appear more than once.
    std::vector<std::string> enabledDomains() const;

    static BlockListState fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const BlockListState&) const = default;
};

}  // namespace quarn
