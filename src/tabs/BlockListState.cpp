/*
 * Keeps the block lists and their downloaded hosts in two containers, joined by the text of the
 * source id. Adding a list touches just the sources; hosts arrive through storeDownload, or
 * through withDownload, which leaves this state alone and returns a changed one. enabledDomains
 * then joins the two again, following the order of the sources.
 */
#include "tabs/BlockListState.hpp"

#include "base/Url.hpp"

#include <algorithm>

namespace quarn {

std::vector<std::string> BlockListState::enabledDomains() const {
    std::vector<std::string> hosts;
    for (const auto& source : sources) {
        if (!source.enabled) continue;
        auto stored = domainsBySource.find(source.id.toString());
        // A list that was added but not yet downloaded has no entry.
        if (stored == domainsBySource.end()) continue;
        hosts.insert(hosts.end(), stored->second.begin(), stored->second.end());
    }
    return hosts;
}

// The returned reference points into the sources vector, so a later addition or removal can leave
// it dangling.
const BlockListSource& BlockListState::addCustomList(const std::string& url) {
    BlockListSource source;
    auto parsed = Url::parse(url);
    source.name = parsed && !parsed->host().empty() ? parsed->host() : url;
    source.url = url;
    sources.push_back(std::move(source));
    return sources.back();
}

// The id is copied too, so adding the same suggestion twice gives two lists with one id, which
// then share one entry of hosts.
void BlockListState::addSuggestedList(const BlockListSource& suggestion) { sources.push_back(suggestion); }

bool BlockListState::setListEnabled(const Uuid& id, bool enabled) {
    auto source = std::ranges::find(sources, id, &BlockListSource::id);
    if (source == sources.end() || source->enabled == enabled) return false;
    source->enabled = enabled;
    return true;
}

bool BlockListState::removeDomains(const Uuid& id) { return domainsBySource.erase(id.toString()) > 0; }

bool BlockListState::removeSources(const Uuid& id) {
    return std::erase_if(sources, [&](const BlockListSource& source) { return source.id == id; }) > 0;
}

bool BlockListState::storeDownload(const Uuid& id, std::vector<std::string> hosts, Date now) {
    auto source = std::ranges::find(sources, id, &BlockListSource::id);
    if (source == sources.end()) return false;
    source->lastUpdated = now;
    // The count must be read before the hosts are moved away on the next line.
    source->domainCount = static_cast<int>(hosts.size());
    domainsBySource[id.toString()] = std::move(hosts);
    return true;
}

std::optional<BlockListState> BlockListState::withDownload(const Uuid& id, std::vector<std::string> hosts,
                                                          Date now) const {
    // Checked before anything is copied; it also ensures that storeDownload below finds the list
    // in the copied sources.
    if (std::ranges::find(sources, id, &BlockListSource::id) == sources.end()) return std::nullopt;
    BlockListState next;
    next.sources = sources;
    const std::string key = id.toString();
    // The map is walked in ascending key order, so each new key belongs at the end and the hint
    // spares a search.
    for (const auto& [source, stored] : domainsBySource)
        if (source != key) next.domainsBySource.emplace_hint(next.domainsBySource.end(), source, stored);
    next.storeDownload(id, std::move(hosts), now);
    return next;
}

std::vector<BlockListSource> BlockListState::offeredSuggestions() const {
    std::vector<BlockListSource> offered;
    for (const auto& suggestion : defaultBlockListSources())
        if (std::ranges::none_of(sources, [&](const BlockListSource& s) { return s.url == suggestion.url; }))
            offered.push_back(suggestion);
    return offered;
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
