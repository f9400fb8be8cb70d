/*
 * Builds starting provider configurations from presets, words a provider's state for display, and
 * supplies the choices for the active provider and the page limit. The functions keep no state;
 * only removeProvider() changes anything, and that is the settings object it is handed. An active
 * provider of nullopt stands for "First available" in both the choice list and the removal.
 */
#include "assistant/ProviderSettings.hpp"

#include "app/AppSettings.hpp"
#include "base/I18n.hpp"

#include <algorithm>

namespace quarn::providerSettings {

AIProviderConfig make(Preset preset) {
    AIProviderConfig provider;  // a fresh random id
    switch (preset) {
        case Preset::localModel:
            provider.name = tr("Local model");
            provider.kind = AIProviderKind::openAICompatible;
            provider.baseURL = kLocalModelAddress;
            provider.requiresKey = false;
            break;
        case Preset::anthropic:
            provider.name = "Anthropic";
            provider.kind = AIProviderKind::anthropic;
            provider.baseURL = kAnthropicAddress;
            provider.model = kAnthropicModel;
            provider.requiresKey = true;
            break;
        case Preset::openAICompatible:
            provider.name = tr("OpenAI-compatible");
            provider.kind = AIProviderKind::openAICompatible;
            provider.baseURL = kOpenAIAddress;
            provider.requiresKey = true;
            break;
    }
    return provider;
}

// Checks run from worst to best known: a validation problem wins over everything, then a local
// endpoint, and whatever is left is reported as remote with its host. Only the first case sets the
// last field to true.
Status status(const AIProviderConfig& provider) {
    if (auto problem = provider.validationMessage()) return {"exclamationmark.triangle", *problem, true};
    if (provider.isLocalEndpoint())
        return {"desktopcomputer", tr("Local endpoint: page content stays on this computer."), false};
    // A valid address always has a host.
    const auto url = provider.endpointURL();
    return {"network",
            trFormat("Remote endpoint: page content you confirm is sent to %s.", {url ? url->host() : std::string()}),
            false};
}

std::string header(const AIProviderConfig& provider) {
    return provider.name.empty() ? tr("Provider") : provider.name;
}

std::vector<Choice> activeProviderChoices(const std::vector<AIProviderConfig>& providers) {
    // The entry without an id comes first, so the list has one choice even when there are no
    // providers.
    std::vector<Choice> choices{{tr("First available"), std::nullopt}};
    for (const auto& provider : providers) choices.push_back({provider.name, provider.id});
    return choices;
}

std::vector<PageLimit> pageLimitChoices() {
    return {{8000, tr("8,000 characters")},
            {24000, tr("24,000 characters")},
            {60000, tr("60,000 characters")},
            {200000, tr("200,000 characters")}};
}

// The id is read again after the erase, so it must not refer to a string inside the provider list.
// Clearing a matching active id keeps the settings from pointing at a provider that no longer
// exists.
void removeProvider(AppSettings& settings, const std::string& id) {
    std::erase_if(settings.aiProviders, [&](const AIProviderConfig& p) { return p.id == id; });
    if (settings.aiActiveProviderID == id) settings.aiActiveProviderID = std::nullopt;
}

}  // namespace quarn::providerSettings
