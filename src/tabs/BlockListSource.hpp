#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// A downloadable list of hosts to block, as the user added it.
struct BlockListSource {
    Uuid id = Uuid::random();
    std::string name;
    std::string url;  // as typed; only https addresses are downloaded
    bool enabled = true;
    std::optional<Date> lastUpdated;  // last successful download
    int domainCount = 0;              // hosts kept from that download

    // True when `url` is an absolute https address with a host.
    bool hasValidURL() const;

    static BlockListSource fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const BlockListSource&) const = default;
};

// The two well-known public lists the settings offer to add. Made once per
// process, so their ids stay the same for the whole run.
const std::vector<BlockListSource>& defaultBlockListSources();

}  // namespace quarn
