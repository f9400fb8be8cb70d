#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "tabs/BlockListSource.hpp"

#include <map>
#include <optional>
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

    // Edits made from the settings. Each returns whether the state changed.

    // Appends a list for the typed address, kept as typed and named after its
    // host (the text itself when it has none): enabled, never downloaded.
    // Nothing is downloaded.
    const BlockListSource& addCustomList(const std::string& url);
    // Appends the built-in suggestion unchanged.
    void addSuggestedList(const BlockListSource& suggestion);
    // Switches the first list with this id on or off. A list switched off
    // keeps its hosts; they only leave the rules.
    bool setListEnabled(const Uuid& id, bool enabled);
    // Removing a list takes two steps: its hosts, then every list with its id.
    bool removeDomains(const Uuid& id);
    bool removeSources(const Uuid& id);
    // Keeps a finished download: the list's hosts are replaced as a whole and
    // its status becomes `now` and the host count. When no list has the id
    // any more (it was removed while downloading) the hosts are dropped and
    // nothing changes: they would be kept under an id nobody owns.
    bool storeDownload(const Uuid& id, std::vector<std::string> hosts, Date now);
    // This state with the download stored as storeDownload stores it, made
    // without copying the hosts it replaces; none when no list has the id.
    std::optional<BlockListState> withDownload(const Uuid& id, std::vector<std::string> hosts, Date now) const;
    // The built-in suggestions still offered: those whose address no list has
    // (exact text), in their own order.
    std::vector<BlockListSource> offeredSuggestions() const;

    static BlockListState fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const BlockListState&) const = default;
};

}  // namespace quarn
