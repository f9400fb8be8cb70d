/*
 * Stores a provider record as JSON and judges its typed base address. endpointURL parses the
 * address, endpointProblem builds on it to check scheme, credentials and query, and
 * validationMessage adds the model name. isLocalEndpoint uses the same parsing but none of those
 * checks, so it can be true for a record that fails validation.
 */
#include "assistant/AIProviderConfig.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "tabs/SafetyRules.hpp"

namespace quarn {

AIProviderConfig AIProviderConfig::fromJson(const Json& j) {
    AIProviderConfig config;
    config.id = json::required<std::string>(j, "id");
    config.name = json::required<std::string>(j, "name");
    config.kind = json::required<AIProviderKind>(j, "kind");
    config.baseURL = json::required<std::string>(j, "baseURL");
    config.model = json::required<std::string>(j, "model");
    config.requiresKey = json::required<bool>(j, "requiresKey");
    return config;
}

Json AIProviderConfig::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "kind", kind);
    json::put(j, "baseURL", baseURL);
    json::put(j, "model", model);
    json::put(j, "requiresKey", requiresKey);
    return j;
}

std::optional<Url> AIProviderConfig::endpointURL() const {
    std::string_view trimmed = text::trimSpaces(baseURL);
    // The URL parser would quietly drop line breaks and tabs inside the text.
    for (unsigned char c : trimmed)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    return Url::parse(trimmed);
}

std::optional<std::string> AIProviderConfig::endpointProblem() const {
    auto url = endpointURL();
    // Comes first because the later checks dereference url and read its scheme and host.
    if (!url || url->scheme().empty() || url->host().empty()) return tr("The endpoint address is not a valid URL.");
    // https passes with any host, while http passes only when isLocalHost accepts the host; other
    // schemes fail.
    bool secure = url->scheme() == "https" || (url->scheme() == "http" && isLocalHost(url->host()));
    if (!secure) return tr("Remote endpoints must use HTTPS. Plain HTTP is only accepted for this computer (localhost).");
    if (url->hasCredentials() || url->query())
        return tr("The endpoint address must not contain credentials or query parameters.");
    return std::nullopt;
}

std::optional<std::string> AIProviderConfig::validationMessage() const {
    if (auto problem = endpointProblem()) return problem;
    if (text::trimSpaces(model).empty()) return tr("Enter the model name to use.");
    return std::nullopt;
}

bool AIProviderConfig::isLocalEndpoint() const {
    auto url = endpointURL();
    // An address that does not parse or has no host counts as not local.
    return url && !url->host().empty() && isLocalHost(url->host());
}

}  // namespace quarn
