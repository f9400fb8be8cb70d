/*
 * Checks whether an engine's address template can be used and converts engines to and from JSON,
 * where urlTemplate goes under the key "template".
 */
#include "search/SearchEngine.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"

namespace quarn {

bool SearchEngine::isValid() const {
    if (urlTemplate.find("%s") == std::string::npos) return false;
    std::string probe = urlTemplate;
    // Fills every placeholder before parsing, since "%s" is not a valid percent-escape:
    // "?q=%s&r=%s" is probed as "?q=x&r=x". Each search resumes just after the inserted "x". The
    // template itself stays unchanged.
    for (size_t at = probe.find("%s"); at != std::string::npos; at = probe.find("%s", at + 1))
        probe.replace(at, 2, "x");
    auto url = Url::parse(probe);
    if (!url) return false;
    auto scheme = text::toLower(url->scheme());
    if (scheme != "https" && scheme != "http") return false;
    if (url->host().empty()) return false;
    return !text::trimSpaces(name).empty();
}

SearchEngine SearchEngine::fromJson(const Json& j) {
    SearchEngine engine;
    engine.id = json::required<std::string>(j, "id");
    engine.name = json::required<std::string>(j, "name");
    engine.urlTemplate = json::required<std::string>(j, "template");
    engine.shortcut = json::required<std::string>(j, "shortcut");
    return engine;
}

Json SearchEngine::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "template", urlTemplate);
    json::put(j, "shortcut", shortcut);
    return j;
}

}  // namespace quarn
