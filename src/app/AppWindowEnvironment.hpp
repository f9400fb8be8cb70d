#pragma once

#include "windows/ClosedWindowTabs.hpp"
#include "windows/WindowEnvironment.hpp"

#include <functional>

namespace quarn {

class AppEnvironment;
class TabPlatform;

// The application environment as browser windows see it: settings, the
// delayed session save, the open windows and the making of tabs on the
// platform's web engine. Outlives every window. Main thread only.
class AppWindowEnvironment : public WindowEnvironment {
public:
    AppWindowEnvironment(AppEnvironment& environment, TabPlatform& platform)
        : environment_(environment), platform_(platform) {}

    AppSettings settings() const override;
    bool isQuitting() const override;
    void scheduleSessionSave() override;
    std::vector<std::shared_ptr<BrowserWindowState>> windowStates() const override;
    std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) override;
    std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const override;
    Date now() const override;
    ClosedWindowTabs& closedWindowTabs() override { return closedTabs_; }
    std::shared_ptr<BrowserWindowState> openWindow(const Profile& profile, bool isPrivate) override;
    void setSettings(AppSettings settings) override;
    ContentBlockerService& blocker() override;
    BlockListState blockLists() const override;
    void showSettingsWindow() override;
    // The synchronised library of the services hub.
    FavoritesLibrary* favorites() override;
    SearchHistoryLibrary* searchHistory() override;
    // The hub's request: it also tells library views to read again.
    void requestSync(double delaySeconds) override;
    LinkPreviewLoader* linkPreviews() override;
    Scheduler& scheduler() override;
    // The hub's mirror and account.
    int64_t liveSyncRecordCount(const std::string& collection) override;
    bool isSignedIn() const override;
    bool isDefaultContext(const ProfileContext& context) const override;

    // What showSettingsWindow does; the application sets it.
    std::function<void()> settingsWindowShower;

    AppEnvironment& environment() const { return environment_; }

private:
    AppEnvironment& environment_;
    TabPlatform& platform_;
    ClosedWindowTabs closedTabs_;
};

}  // namespace quarn
