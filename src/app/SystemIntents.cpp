/*
 * Turns text handed over by the desktop into an address to open, or into the single intent error.
 * One path resolves typed text and turns away whatever comes out as a search; the other builds a
 * search from the current engine's template. Neither opens the result or keeps state, and both
 * read the engine from the settings on each call.
 */
#include "app/SystemIntents.hpp"

#include "base/I18n.hpp"
#include "library/InputResolution.hpp"

#include <vector>

namespace quarn {

std::string intentErrorMessage(IntentError) { return tr("This is not a web address Quarn Browser can open."); }

namespace intents {

std::expected<Url, IntentError> openAddressURL(std::string_view address, const AppSettings& settings) {
    const SearchEngine engine = settings.searchEngine();
    std::vector<SearchEngineTerms> keywords;
    for (const SearchEngine& builtIn : AppSettings::builtInSearchEngines())
        keywords.push_back({builtIn.shortcut, builtIn.urlTemplate});
    const auto resolved = resolveInput(address, {engine.shortcut, engine.urlTemplate}, keywords);
    if (!resolved || resolved->kind != ResolvedInput::Kind::url) return std::unexpected(IntentError::invalidAddress);
    const std::string& scheme = resolved->url.scheme();
    if (scheme != "http" && scheme != "https") return std::unexpected(IntentError::invalidAddress);
    return resolved->url;
}

std::expected<Url, IntentError> searchWebURL(std::string_view query, const AppSettings& settings) {
    const std::string encoded = encodeSearchQuery(query);
    std::string address = settings.searchEngine().urlTemplate;
    // Looking resumes after the inserted text, so the query itself is not scanned again. An empty
    // query shortens the address by two characters a pass, so the loop still ends.
    for (size_t at = address.find("%s"); at != std::string::npos; at = address.find("%s", at + encoded.size()))
        address.replace(at, 2, encoded);
    auto url = Url::parse(address);
    if (!url) return std::unexpected(IntentError::invalidAddress);
    return *url;
}

}  // namespace intents

}  // namespace quarn
