/*
 * Checks a typed user agent and stores it in the settings. The check and the store both trim the
 * text in the same way, so what was judged is what gets saved.
 */
#include "windows/presenters/UserAgentModel.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/UserAgent.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <array>

namespace quarn {

namespace {

constexpr std::array kPresets = {
    UserAgentPreset{"Safari (macOS)",
                    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                    "Version/18.0 Safari/605.1.15"},
    UserAgentPreset{"Chrome (macOS)",
                    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                    "Chrome/130.0.0.0 Safari/537.36"},
    UserAgentPreset{"Firefox (macOS)",
                    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:132.0) Gecko/20100101 Firefox/132.0"},
    UserAgentPreset{"Safari (iPhone)",
                    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                    "Version/18.0 Mobile/15E148 Safari/604.1"},
};

}  // namespace

// The span stays valid for the whole run, as the array has static storage.
std::span<const UserAgentPreset> UserAgentModel::presets() {
    return kPresets;
}

std::string UserAgentModel::trimmed(std::string_view text) {
    return std::string(text::trimWhitespace(text));
}

std::optional<std::string> UserAgentModel::problem(std::string_view text) {
    const std::string value = trimmed(text);
    // The environment gives web views only texts it can send; refuse the rest
    // here instead of storing a user agent that is never used.
    if (value.empty() || customUserAgentValue(value)) return std::nullopt;
    return tr("The user agent must be one line without control characters.");
}

bool UserAgentModel::apply(BrowserWindowState& state, std::string_view text) {
    // A returned message means failure; leaving here keeps the settings, the sheet and the tab as
    // they were.
    if (problem(text)) return false;
    // Edits a copy of all the settings, so the others are written back unchanged.
    auto settings = state.environment.settings();
    settings.customUserAgent = trimmed(text);
    state.environment.setSettings(std::move(settings));
    if (state.sheet() != OverlaySheet::none) state.sheet = OverlaySheet::none;
    // The reload comes after the store so that the page is requested with the new user agent.
    if (auto tab = state.selectedTab()) tab->reload(false);
    return true;
}

}  // namespace quarn
