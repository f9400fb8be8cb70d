#include "tabs/BlockListState.hpp"

namespace quarn {

std::vector<std::string> BlockListState::enabledDomains() const {
    std::vector<std::string> hosts;
    for (const auto& source : sources) {
        if (!source.enabled) continue;
        auto stored = domainsBySource.find(source.id.toString());
        if (stored == domainsBySource.end()) continue;
        hosts.insert(hosts.end(), stored->second.begin(), stored->second.end());
    }
    return hosts;
}

BlockListState BlockListState::fromJson(const Json& j) {
    json::expectObject(j);
    BlockListState s;
    s.sources = json::required<std::vector<BlockListSource>>(j, "sources");
    s.domainsBySource = json::required<std::map<std::string, std::vector<std::string>>>(j, "domainsBySource");
    return s;
}

Json BlockListState::toJson() const {
    Json j = Json::object();
    json::put(j, "sources", sources);
    json::put(j, "domainsBySource", domainsBySource);
    return j;
}

}  // namespace quarn
