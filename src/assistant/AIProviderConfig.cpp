#include "assistant/AIProviderConfig.hpp"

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

}  // namespace quarn
