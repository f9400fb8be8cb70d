#pragma once

#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "windows/ClosedWindowTabs.hpp"
#include "base/DebouncedTask.hpp"
#include "tabs/BlockListState.hpp"
#include "windows/FavoritesLibrary.hpp"
#include "library/SearchHistoryLibrary.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn::test {

// A window on screen that records what the model asked of it. Panels and
// alerts wait in their lists until the test answers them through `done`.
class FakeWindowHandle : public WindowHandle {
public:
    std::string currentTitle;
    int titleChanges = 0;
    int closeRequests = 0;
    int presents = 0;
    int fullScreenToggles = 0;
    std::vector<std::string> copied;
    std::optional<Point> pointer;

    struct OpenRequest {
        OpenPanel panel;
        std::function<void(std::vector<std::filesystem::path>)> done;
    };
    struct SaveRequest {
        SavePanel panel;
        std::function<void(std::optional<std::filesystem::path>)> done;
    };
    struct AlertRequest {
        Alert alert;
        std::function<void(bool)> done;
    };
    std::vector<OpenRequest> openPanels;
    std::vector<SaveRequest> savePanels;
    std::vector<AlertRequest> alerts;
    std::vector<Url> shared;

    std::string title() const override { return currentTitle; }
    void setTitle(const std::string& title) override {
        currentTitle = title;
        ++titleChanges;
    }
    void performClose() override { ++closeRequests; }
    void present() override { ++presents; }
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::optional<Point> pointerPosition() const override { return pointer; }
    void toggleFullScreen() override { ++fullScreenToggles; }
    void chooseFilesToOpen(const OpenPanel& panel,
                           std::function<void(std::vector<std::filesystem::path>)> done) override {
        openPanels.push_back({panel, std::move(done)});
    }
    void chooseSaveLocation(const SavePanel& panel,
                            std::function<void(std::optional<std::filesystem::path>)> done) override {
        savePanels.push_back({panel, std::move(done)});
    }
    void confirm(const Alert& alert, std::function<void(bool)> done) override {
        alerts.push_back({alert, std::move(done)});
    }
    void showSharePicker(const Url& address) override { shared.push_back(address); }
};

// Favorites in memory, in the order added.
class FakeFavoritesLibrary : public FavoritesLibrary {
public:
    std::vector<std::pair<std::string, std::string>> items;  // title, address

    bool hasFavorite(const std::string& url) const override;
    FavoriteItem addFavorite(const std::string& title, const std::string& url) override;
    void removeFavorite(const std::string& url) override;
};

// Past searches in memory: every stored query containing the text (case
// ignored) and not equal to it, in the stored order.
class FakeSearchHistoryLibrary : public SearchHistoryLibrary {
public:
    std::vector<std::string> queries;
    std::optional<SearchPreferences> preferences;
    mutable int reads = 0;

    std::vector<SearchHistoryItem> matchingSearches(std::string_view text, size_t limit) const override;
    std::optional<SearchPreferences> storedSearchPreferences() const override { return preferences; }
};

// The application as windows see it, on virtual time: tabs with fake web
// views, a session save two seconds after the last request (counted, the way
// the application environment debounces it), and a wall clock that moves
// with the scheduler. Tests list the open windows in `windows`.
class FakeWindowEnvironment : public WindowEnvironment {
public:
    struct WindowRequest {
        Uuid profileID;
        bool isPrivate = false;
    };

    FakeTabPlatform platform;
    FakeEngineEnvironment engine;
    AppSettings currentSettings;
    bool terminating = false;
    int saveRequests = 0;
    int saves = 0;
    DebouncedTask sessionSave{platform.clock};
    std::vector<std::shared_ptr<BrowserWindowState>> windows;
    ClosedWindowTabs closedTabs;
    // What openWindow was asked for; `windowOpener` answers (null without one).
    std::vector<WindowRequest> windowRequests;
    std::function<std::shared_ptr<BrowserWindowState>(const Profile&, bool isPrivate)> windowOpener;
    std::vector<AppSettings> storedSettings;  // every setSettings, in order
    BlockListState lists;
    // The blocker commands use; the engine's own (no rule store) when null.
    ContentBlockerService* blockerInUse = nullptr;
    int settingsWindowShown = 0;
    FakeFavoritesLibrary favoritesLibrary;
    bool hasFavorites = true;  // false: no synchronised library
    FavoritesLibrary* favoritesInUse = nullptr;  // null: favoritesLibrary
    std::vector<double> syncRequests;
    int accountSettingsShown = 0;
    int syncNowRuns = 0;
    std::vector<std::pair<std::string, std::string>> readingItems;  // title, address, as added
    SearchHistoryLibrary* searchHistoryInUse = nullptr;  // null: no synchronised library
    bool hasReadingList = true;  // false: additions to the reading list are refused
    LinkPreviewSource* previewSource = nullptr;  // where peeks load; null: nowhere
    std::map<std::string, int64_t> liveSyncRecords;  // by collection
    const ProfileContext* defaultContext = nullptr;

    ManualScheduler& clock() { return platform.clock; }

    AppSettings settings() const override { return currentSettings; }
    bool isQuitting() const override { return terminating; }
    void scheduleSessionSave() override;
    std::vector<std::shared_ptr<BrowserWindowState>> windowStates() const override { return windows; }
    std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) override;
    std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const override {
        return platform.cachedIcon(host);
    }
    Date now() const override;
    ClosedWindowTabs& closedWindowTabs() override { return closedTabs; }
    LinkPreviewSource* peekPreviews() override { return previewSource; }
    std::shared_ptr<BrowserWindowState> openWindow(const Profile& profile, bool isPrivate) override;
    // Keeps the settings as the current ones and records them.
    void setSettings(AppSettings settings) override;
    ContentBlockerService& blocker() override { return blockerInUse ? *blockerInUse : engine.contentBlocker; }
    BlockListState blockLists() const override { return lists; }
    void showSettingsWindow() override { ++settingsWindowShown; }
    void showAccountSettings() override { ++accountSettingsShown; }
    void syncNow() override { ++syncNowRuns; }
    FavoritesLibrary* favorites() override {
        if (!hasFavorites) return nullptr;
        return favoritesInUse ? favoritesInUse : &favoritesLibrary;
    }
    void requestSync(double delaySeconds) override { syncRequests.push_back(delaySeconds); }
    SearchHistoryLibrary* searchHistory() override { return searchHistoryInUse; }
    Scheduler& scheduler() override { return platform.clock; }
    int64_t liveSyncRecordCount(const std::string& collection) override {
        auto found = liveSyncRecords.find(collection);
        return found == liveSyncRecords.end() ? 0 : found->second;
    }
    bool isDefaultContext(const ProfileContext& context) const override { return &context == defaultContext; }
    bool addReadingItem(const std::string& title, const std::string& url) override {
        if (hasReadingList) readingItems.emplace_back(title, url);
        return hasReadingList;
    }

    // The account's other devices, as the test sets them; `devicesChanged`
    // reaches every watcher.
    struct SentTabs {
        std::vector<RemoteTab> tabs;
        std::string title;
        std::optional<PortalDevice> target;
    };
    bool signedIn = false;
    std::string statusText = "Not signed in";
    std::optional<Date> lastSyncTime;
    bool syncing = false;
    std::vector<PortalDevice> devices;
    std::vector<HandoffItem> handoffs;
    std::vector<SentTabs> sent;          // every hand-off written
    std::vector<HandoffItem> cleared;    // every clearHandoff, in order
    sigc::signal<void()> devicesChanged;

    bool isSignedIn() const override { return signedIn; }
    std::string syncStatusText() const override { return statusText; }
    std::optional<Date> lastSync() const override { return lastSyncTime; }
    bool isSyncing() const override { return syncing; }
    std::vector<PortalDevice> portalDevices() const override { return devices; }
    std::vector<HandoffItem> incomingHandoffs() const override { return handoffs; }
    // Written, as the hub does, only while signed in and with tabs to send.
    bool sendTabs(const std::vector<RemoteTab>& tabs, const std::string& title,
                  const std::optional<PortalDevice>& target) override {
        if (!signedIn || tabs.empty()) return false;
        sent.push_back({tabs, title, target});
        return true;
    }
    void clearHandoff(const HandoffItem& item) override { cleared.push_back(item); }
    std::vector<sigc::connection> watchDevices(std::function<void()> changed) override {
        return {devicesChanged.connect(std::move(changed))};
    }
};

}  // namespace quarn::test
