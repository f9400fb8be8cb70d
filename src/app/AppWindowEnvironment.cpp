#include "app/AppWindowEnvironment.hpp"

#include "app/AppEnvironment.hpp"
#include "account/AccountService.hpp"
#include "app/BrowserServices.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncedLibrary.hpp"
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

std::shared_ptr<BrowserWindowState> AppWindowEnvironment::openWindow(const Profile& profile, bool isPrivate) {
    auto window = environment_.openWindow(profile, isPrivate, std::nullopt, std::nullopt);
    return window ? window->windowState() : nullptr;
}

void AppWindowEnvironment::setSettings(AppSettings settings) { environment_.setSettings(std::move(settings)); }

ContentBlockerService& AppWindowEnvironment::blocker() { return environment_.blocker(); }

BlockListState AppWindowEnvironment::blockLists() const { return environment_.blockLists(); }

void AppWindowEnvironment::showSettingsWindow() {
    if (settingsWindowShower) settingsWindowShower();
}

FavoritesLibrary* AppWindowEnvironment::favorites() { return &environment_.services().library(); }

SearchHistoryLibrary* AppWindowEnvironment::searchHistory() { return &environment_.services().library(); }

void AppWindowEnvironment::requestSync(double delaySeconds) { environment_.services().requestSync(delaySeconds); }

LinkPreviewLoader* AppWindowEnvironment::linkPreviews() { return &environment_.linkPreviews(); }

Scheduler& AppWindowEnvironment::scheduler() { return environment_.scheduler(); }

int64_t AppWindowEnvironment::liveSyncRecordCount(const std::string& collection) {
    return environment_.services().mirror().liveRecordCount(collection);
}

bool AppWindowEnvironment::isSignedIn() const { return environment_.services().account().isSignedIn(); }

bool AppWindowEnvironment::isDefaultContext(const ProfileContext& context) const {
    return environment_.defaultContext().get() == &context;
}

}  // namespace quarn
