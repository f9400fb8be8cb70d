#pragma once

#include "app/SettingsSection.hpp"
#include "windows/ClosedWindowTabs.hpp"
#include "windows/WindowEnvironment.hpp"

#include <functional>
#include <optional>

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
    void showAccountSettings() override;
    void syncNow() override;
    // The synchronised library of the services hub.
    FavoritesLibrary* favorites() override;
    SearchHistoryLibrary* searchHistory() override;
    void requestSync(double delaySeconds) override;
    bool addReadingItem(const std::string& title, const std::string& url) override;
    LinkPreviewLoader* linkPreviews() override;
    Scheduler& scheduler() override;
    // The hub's mirror.
    int64_t liveSyncRecordCount(const std::string& collection) override;
    bool isDefaultContext(const ProfileContext& context) const override;
    // The account's other devices, through the services hub.
    bool isSignedIn() const override;
    std::string syncStatusText() const override;
    std::optional<Date> lastSync() const override;
    bool isSyncing() const override;
    std::vector<PortalDevice> portalDevices() const override;
    std::vector<HandoffItem> incomingHandoffs() const override;
    bool sendTabs(const std::vector<RemoteTab>& tabs, const std::string& title,
                  const std::optional<PortalDevice>& target) override;
    void clearHandoff(const HandoffItem& item) override;
    std::vector<sigc::connection> watchDevices(std::function<void()> changed) override;

    // What showSettingsWindow and showAccountSettings do, with the section to
    // select (none: the last one); the application sets it.
    std::function<void(std::optional<SettingsSection>)> settingsWindowShower;

    AppEnvironment& environment() const { return environment_; }

private:
    AppEnvironment& environment_;
    TabPlatform& platform_;
    ClosedWindowTabs closedTabs_;
};

}  // namespace quarn
