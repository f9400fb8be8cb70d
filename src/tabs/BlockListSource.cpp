/*
 * Checks a block list's address, converts its record to and from JSON under the same six keys, and
 * supplies the built-in suggestions.
 */
#include "tabs/BlockListSource.hpp"

#include "base/Url.hpp"

namespace quarn {

bool BlockListSource::hasValidURL() const {
    // Comparing with lower-case "https" is enough, as Url keeps schemes lower-cased.
    auto parsed = Url::parse(url);
    return parsed && parsed->scheme() == "https" && !parsed->host().empty();
}

BlockListSource BlockListSource::fromJson(const Json& j) {
    json::expectObject(j);
    BlockListSource s;
    s.id = json::required<Uuid>(j, "id");
    s.name = json::required<std::string>(j, "name");
    s.url = json::required<std::string>(j, "url");
    s.enabled = json::required<bool>(j, "enabled");
    // The one optional field: a list that was never downloaded has no date.
    s.lastUpdated = json::optional<Date>(j, "lastUpdated");
    s.domainCount = json::required<int>(j, "domainCount");
    return s;
}

Json BlockListSource::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "url", url);
    json::put(j, "enabled", enabled);
    json::put(j, "lastUpdated", lastUpdated);
    json::put(j, "domainCount", domainCount);
    return j;
}

const std::vector<BlockListSource>& defaultBlockListSources() {
    // No id is given, so each entry draws a random one on the first call. Ids therefore differ
    // between runs, and offeredSuggestions recognises a stored suggestion by its address.
    static const std::vector<BlockListSource> sources = {
        {.name = "Peter Lowe’s Ad and tracking server list",
         .url = "https://pgl.yoyo.org/adservers/serverlist.php?hostformat=hosts&showintro=0&mimetype=plaintext"},
        {.name = "EasyPrivacy (domain rules only)", .url = "https://easylist.to/easylist/easyprivacy.txt"},
    };
    return sources;
}

}  // namespace quarn
