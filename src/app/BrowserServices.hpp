#pragma once

#include "account/BackendClient.hpp"
#include "account/BackendConfiguration.hpp"
#include "account/DeviceDescription.hpp"
#include "account/PortalDevice.hpp"
#include "base/Dates.hpp"
#include "base/Property.hpp"
#include "search/SearchPreferences.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/HandoffItem.hpp"
#include "sync/RemoteTab.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

class AccountService;
class BookmarkSyncBridge;
class CanvasSyncBridge;
class HistorySyncBridge;
class LinkPreviewLoader;
class PasskeyAuthorizer;
class Scheduler;
class SearchClient;
class SecretStore;
class SyncCoordinator;
class SyncDatabase;
class SyncedLibrary;

// The application's one hub of everything that talks to the account backend or
// keeps synchronised data: the account, the sync mirror and its typed library,
// the sync coordinator, the search client, this device's description and the
// link-preview loader. It glues them together (capture and apply hooks, account
// changes, hand-offs) and counts changes of synchronised data in
// `libraryRevision` so that views know to read again. The bridges and the
// callbacks towards windows are attached later by the environment.
//
// Main thread only, hooks included. Hooks and tasks hold the hub weakly.
class BrowserServices {
public:
    using IsEnabled = std::function<bool()>;
    using WallClock = std::function<Date()>;
    using TabsProvider = std::function<std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>>()>;

    static constexpr size_t kHandoffTitleLimit = 120;
    static constexpr size_t kHandoffTabLimit = HandoffItem::kTabLimit;
    static constexpr int64_t kHistoryCaptureLimit = 4000;

    // What differs between the application and a test.
    struct Options {
        // None: the backend client's default options.
        std::optional<BackendClient::Options> backendOptions;
        WallClock wallClock = nullptr;  // none: the system clock
    };

    // `mainThread` runs the hub, its hooks and the services' results;
    // `syncClock` the coordinator's delays (in the application a clock that
    // keeps counting during suspend). Without `root` the mirror is in memory
    // from the start. `authorizer` serves the account's passkey ceremonies.
    BrowserServices(Scheduler& mainThread, Scheduler& syncClock, std::optional<std::filesystem::path> root,
                    std::shared_ptr<SecretStore> accountSecrets, std::shared_ptr<PasskeyAuthorizer> authorizer,
                    DeviceDescription device, BackendConfiguration configuration, IsEnabled isSyncEnabled,
                    Options options);
    // Cancels the coordinator's work first; no hook runs afterwards.
    ~BrowserServices();

    BrowserServices(const BrowserServices&) = delete;
    BrowserServices& operator=(const BrowserServices&) = delete;

    AccountService& account() { return *account_; }
    SyncDatabase& mirror() { return *mirror_; }
    SyncedLibrary& library() { return *library_; }
    SyncCoordinator& sync() { return *sync_; }
    SearchClient& search() { return *search_; }
    const DeviceDescription& device() const { return device_; }
    LinkPreviewLoader& peek() { return *peek_; }
    // sync.sqlite could not be opened: synchronised data lasts only for this run.
    bool mirrorFailedToOpen() const { return mirrorFailedToOpen_; }

    // Rises whenever synchronised data changed, locally or remotely.
    Property<int64_t> libraryRevision{0};

    // Attached by the environment once the default profile is open.
    std::function<void(const std::set<std::string>&)> onRemoteProfileChange;
    TabsProvider tabsProvider;
    std::shared_ptr<HistorySyncBridge> historyBridge;
    std::shared_ptr<BookmarkSyncBridge> bookmarkBridge;
    std::shared_ptr<CanvasSyncBridge> canvasBridge;
    // Before the canvas push: writes canvas edits still waiting for their delayed save.
    std::function<void()> flushCanvasEdits;
    // After remote canvas changes were pulled into the store.
    std::function<void()> onRemoteCanvasChange;

    // Bumps the revision and asks for a sync after the delay.
    void requestSync(double delaySeconds);
    void clearSearchHistory();
    void saveSearchPreferences(const SearchPreferences& preferences);
    // Tabs of every other device (all devices while signed out).
    std::vector<DeviceTabs> deviceTabs() const;
    // The other devices with their open and closed tabs (all devices while signed out).
    std::vector<PortalDevice> portalDevices() const;
    // The hand-offs to offer here; none while signed out.
    std::vector<HandoffItem> incomingHandoffs() const;
    // Sends the web tabs to another device (none: every device); false when
    // nothing was sent (signed out, or no http(s) tab).
    bool sendTabs(const std::vector<RemoteTab>& tabs, const std::string& title,
                  const std::optional<PortalDevice>& target = std::nullopt);
    // Forgets a received hand-off on every device.
    void clearHandoff(const HandoffItem& item);
    std::string syncStatusText() const;

    // The hooks of a search context; both keep only a weak hold on the hub.
    std::function<SearchPreferences()> preferencesHook() const;
    std::function<void()> historyChangedHook() const;

    // The coordinator's hooks and the account's state change (public for tests).
    void handleAccountStateChange();
    void captureLocalChanges(std::function<void()> done);
    void applyRemoteChanges(const std::set<std::string>& changed, std::function<void()> done);

    // The address text to send to other devices: user name and password removed,
    // anything else exactly as given.
    static std::string shareableAddress(const std::string& text);

private:
    Date now() const;
    void bumpRevision() { libraryRevision = libraryRevision.get() + 1; }
    void storeDeviceTabs();

    Scheduler& mainThread_;
    WallClock wallClock_;
    DeviceDescription device_;
    std::unique_ptr<LinkPreviewLoader> peek_;
    std::unique_ptr<SyncDatabase> mirror_;
    bool mirrorFailedToOpen_ = false;
    std::unique_ptr<SyncedLibrary> library_;
    std::unique_ptr<AccountService> account_;
    std::unique_ptr<SearchClient> search_;
    std::unique_ptr<SyncCoordinator> sync_;
    std::shared_ptr<BrowserServices*> alive_;
};

}  // namespace quarn
