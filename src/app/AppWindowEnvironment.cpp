#include "app/AppWindowEnvironment.hpp"

#include "app/AppEnvironment.hpp"
#include "app/EnvironmentWindow.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/TabPlatform.hpp"

namespace quarn {

AppSettings AppWindowEnvironment::settings() const { return environment_.settings(); }

bool AppWindowEnvironment::isQuitting() const { return environment_.isTerminating; }

void AppWindowEnvironment::scheduleSessionSave() { environment_.scheduleSessionSave(); }

std::vector<std::shared_ptr<BrowserWindowState>> AppWindowEnvironment::windowStates() const {
    std::vector<std::shared_ptr<BrowserWindowState>> states;
    for (const auto& window : environment_.windows.get())
        if (auto state = window->windowState()) states.push_back(std::move(state));
    return states;
}

std::shared_ptr<BrowserTab> AppWindowEnvironment::makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) {
    return BrowserTab::create(std::move(profile), environment_, platform_, id);
}

std::shared_ptr<const Image> AppWindowEnvironment::cachedIcon(const std::optional<std::string>& host) const {
    return platform_.cachedIcon(host);
}

Date AppWindowEnvironment::now() const { return std::chrono::system_clock::now(); }

}  // namespace quarn
