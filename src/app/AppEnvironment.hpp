#pragma once

#include "account/BackendClient.hpp"
#include "account/BackendConfiguration.hpp"
#include "app/AppSettings.hpp"
#include "app/EngineEnvironment.hpp"
#include "app/JSONFileStore.hpp"
#include "app/Profile.hpp"
#include "app/SettingsSection.hpp"
#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "tabs/BlockListDownload.hpp"
#include "tabs/BlockListState.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/UserScript.hpp"
#include "windows/WindowSnapshot.hpp"

#include <sigc++/signal.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <utility>
#include <vector>

namespace quarn {

class AIConversationStore;
class BrowserServices;
class BrowserWindowState;
class PasskeyAuthorizer;
struct RemoteTab;
class AppearanceApplier;
class ContentBlockerService;
class ContentRuleStore;
class DownloadManager;
class DownloadPrompts;
class EnvironmentWindow;
class FileLauncher;
class LinkPreviewLoader;
class AssistantSession;
class ProfileContext;
class ProfileStore;
class SecretStore;
class SerialQueue;
class SessionStore;
class SettingsStore;
class UserDefaults;
class WebsiteDataStoreProvider;
class WindowHost;

// The composition root: fixes the storage root, builds every store and
// service under it in a fixed order, owns them, keeps the open windows and the
// opened profile contexts, saves the session and applies settings changes.
// Exactly one exists for the life of the process. Main thread only.
class AppEnvironment : public EngineEnvironment {
public:
    // What the environment reaches the platform through. Everything must
    // outlive the environment.
    struct Platform {
        Scheduler& scheduler;
        WebsiteDataStoreProvider& dataStores;
        std::shared_ptr<ContentRuleStore> contentRules;  // may be null (no compiled rules then)
        std::shared_ptr<DownloadPrompts> downloadPrompts;
        std::shared_ptr<FileLauncher> fileLauncher;
        std::shared_ptr<AppearanceApplier> appearance;
        std::shared_ptr<WindowHost> windows;
        // The desktop's Downloads folder, asked for each download saved
        // without a dialog; null keeps the download manager's own default.
        std::function<std::filesystem::path()> downloadsFolder = nullptr;
        // The account's secret store (session and keys); null: one in memory.
        std::shared_ptr<SecretStore> accountSecrets = nullptr;
        // The account backend and, for tests, its client's options.
        BackendConfiguration backend = BackendConfiguration::builtInDefault();
        std::optional<BackendClient::Options> backendOptions = std::nullopt;
        // The account's passkey ceremonies (sheets over the front window); may be null.
        std::shared_ptr<PasskeyAuthorizer> passkeys = nullptr;
        // The clock of the sync schedule (one that keeps counting during
        // suspend); null: `scheduler`.
        Scheduler* syncClock = nullptr;
        // The desktop's name for this computer; null: the host name only.
        std::function<std::optional<std::string>()> prettyHostname = nullptr;
        // The options of the block-list client; tests trust their loopback
        // server's certificate through it.
        HttpClient::Config blockListHttp = {};
    };

    // A test that BrowserServices needs before the environment is complete:
    // answers true until it is pointed at the settings.
    struct Flag {
        std::function<bool()> read;
    };

    static constexpr std::chrono::seconds kSessionSaveDelay{2};
    static constexpr std::chrono::seconds kMaintenanceInterval{60};
    static constexpr std::chrono::milliseconds kWebsiteDataRemovalDelay{300};

    // The storage root of a normal launch: the setting QRNDataDir when it is
    // not empty (a leading "~" is the home folder), else "Quarn Browser" in
    // $XDG_DATA_HOME (default ~/.local/share), else in the temporary folder.
    static std::filesystem::path defaultStorageRoot(const std::optional<std::string>& dataDirSetting);

    // Builds everything under `root`; nothing is compiled, shown or started.
    AppEnvironment(std::filesystem::path root, std::shared_ptr<SecretStore> secrets, Platform platform);
    ~AppEnvironment() override;

    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    // Compiles the content rules, applies the appearance and starts the
    // 60-second maintenance tick. Called once, by the application.
    void start();

    const std::filesystem::path& root() const { return root_; }
    SecretStore& secrets() { return *secrets_; }
    Scheduler& scheduler() const { return platform_.scheduler; }
    ProfileStore& profileStore() { return *profileStore_; }
    SessionStore& sessionStore() { return *sessionStore_; }
    SettingsStore& settingsStore() { return *settingsStore_; }
    JSONFileStore<std::vector<UserScript>>& userScriptStore() { return *userScriptStore_; }
    JSONFileStore<BlockListState>& blockListStore() { return *blockListStore_; }
    // The assistant's answer history (intelligence-history.json).
    AIConversationStore& aiHistory() { return *aiHistory_; }
    // The process's one link-preview loader (Peek), kept by the services hub.
    LinkPreviewLoader& linkPreviews();
    // The reading assistant's network session (provider choice, sends, endpoint
    // probes), made on first use and kept until the environment goes.
    AssistantSession& assistantSession();
    // settings.json was damaged and set aside while loading.
    bool settingsRecoveredFromCorruption() const { return settingsRecoveredFromCorruption_; }

    // EngineEnvironment
    AppSettings settings() const override { return settings_.get(); }
    ContentBlockerService& blocker() override { return *blocker_; }
    DownloadManager& downloads() override { return *downloads_; }
    std::vector<UserScript> userScripts() const override { return userScripts_.get(); }
    // There is no search client yet: throws std::logic_error.
    std::shared_ptr<SearchContext> makeSearchContext(bool isPrivate) override;
    // Asks the sync coordinator for a run after the delay.
    void requestSync(double delaySeconds) override;

    // The account, sync, search and link-preview hub.
    BrowserServices& services() { return *services_; }

    // Whole assignments: an equal value changes nothing; a different one is
    // stored, observers hear of it, it is saved to its file and then applied.
    void setSettings(AppSettings value);
    void setUserScripts(std::vector<UserScript> value);
    const BlockListState& blockLists() const { return blockLists_.get(); }
    void setBlockLists(BlockListState value);
    // Downloads the list and keeps its hosts in the block-list state (saved
    // and recompiled); the list is read off the main thread. Not tied to any
    // view: `done` hears how it ended, unless the environment went first. An
    // update that ends after a later update of the same list stored its hosts
    // keeps nothing (`done` hears of no hosts).
    void updateBlockList(const BlockListSource& source, std::function<void(BlockListUpdateResult)> done);

    sigc::signal<void(const AppSettings&)>& signalSettingsChanged() { return settings_.signalChanged(); }
    sigc::signal<void(const std::vector<UserScript>&)>& signalUserScriptsChanged() {
        return userScripts_.signalChanged();
    }
    sigc::signal<void(const BlockListState&)>& signalBlockListsChanged() { return blockLists_.signalChanged(); }
    // Emitted once for every change of the keyboard-shortcut overrides.
    sigc::signal<void()> shortcutsChanged;

    // Mirror of the stored profile list.
    Property<std::vector<Profile>> profiles;
    // The open browser windows, in the order they were opened.
    Property<std::vector<std::shared_ptr<EnvironmentWindow>>> windows;
    // Note about a damaged last session, set by restoreLastSession.
    Property<std::optional<std::string>> sessionRecoveryNote;
    // Set by the application when the user quits; no session save is scheduled afterwards.
    bool isTerminating = false;
    // The process's user defaults (the reader's preferences), set by the
    // application; null where nothing keeps them (previews, tests).
    UserDefaults* userDefaults = nullptr;
    // The section the settings window shows.
    Property<SettingsSection> settingsSection{SettingsSection::general};

    // Profile contexts.
    // The cached context of a profile, or a newly opened one; none (and
    // nothing cached) when it cannot be opened.
    std::shared_ptr<ProfileContext> context(const Profile& profile);
    // The default profile's context; when that cannot be opened, a private
    // context over a temporary folder, made once and then kept for the life of
    // the environment (windows opened on it tell the user that history and
    // bookmarks are not saved). Never fails: without any storage at all the
    // process stops.
    std::shared_ptr<ProfileContext> defaultContext();
    // What a window whose profile could not be opened tells the user.
    static std::string unsavedProfileNotice();
    // What the first window tells the user when sync.sqlite could not be
    // opened this run; none when it was.
    std::optional<std::string> syncStorageNotice() const;
    // A new profile; a blank name becomes "New Profile".
    Profile addProfile(std::string_view name, int colorIndex);
    // Closes the profile's windows without asking (none may go on writing to
    // the folder), drops its context, deletes it and its folder, and 0.3 s
    // later removes its website data. The default profile
    // and unknown ids are left alone.
    void deleteProfile(const Uuid& id);

    bool isSyncEnabled() const { return settings_.get().syncEnabled; }
    bool asksWhereToSaveDownloads() const { return settings_.get().askWhereToSaveDownloads; }

    // Windows and sessions.
    // Opens the windows of the last session; true when a window is open afterwards.
    bool restoreLastSession();
    // Opens and shows a window of `profile` (else of the snapshot's profile,
    // else of the default profile). A private window never restores the
    // snapshot. Null only when a private context could not be made.
    std::shared_ptr<EnvironmentWindow> openWindow(const std::optional<Profile>& profile, bool isPrivate,
                                                  const std::optional<WindowSnapshot>& snapshot,
                                                  const std::optional<Url>& url);
    // The key window, else the newest window, else null.
    std::shared_ptr<EnvironmentWindow> frontWindowState() const;
    // Opens an address from outside in the front window, or in a new
    // default-profile window when there is none or it is private.
    void openURL(const Url& url);
    // What a new empty tab loads: the resolved homepage when new tabs show
    // it, else nothing.
    std::optional<Url> newTabURL() const;
    // Saves the snapshot of all ordinary windows now.
    void saveSession();
    // Saves the session two seconds after the last request.
    void scheduleSessionSave();
    SessionSnapshot makeSessionSnapshot() const;
    // Opens every window of the snapshot that has tabs; open windows stay.
    void openSessionSnapshot(const SessionSnapshot& snapshot);
    // Called by a window that has closed while the application is not quitting.
    void windowDidClose(const EnvironmentWindow& window);
    // Once the launch has restored its windows: drops the Flow cursor entries
    // of tabs that no window holds from every open profile context, and has
    // every context opened later start without entries. Left alone, entries
    // of tabs gone for good would protect their journeys for ever.
    void dropVanishedFlowCursors();
    // Returns once every open profile's Flow trail is on disk (its file is
    // written off the main thread); for quitting.
    void waitUntilFlowWritten();
    // Returns once every open profile's canvas boards are on disk; for quitting.
    void waitUntilCanvasWritten();
    // Returns once every list of user scripts set so far is in user-scripts.json.
    void waitUntilUserScriptsWritten();
    // Returns once every block-list state set so far is in block-lists.json
    // (and every downloaded list handed over is read).
    void waitUntilBlockListsWritten();

    // Settings reactions and maintenance.
    void applySettingsChanges(const AppSettings& previous);
    void reinstallUserScripts();
    void recompileContentRules();
    void applyAppearance();
    void suspendIdleTabs();

    // Synchronisation hooks.
    // Attaches the default profile's stores and the window hooks to the hub
    // and starts the coordinator; once, from start.
    void wireSync();
    // This device's open and recently closed web tabs, of every window that is
    // not private.
    std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>> openTabsForSync() const;
    // The same over the given window models, in their order.
    static std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>> tabsForSync(
        const std::vector<std::shared_ptr<BrowserWindowState>>& windows);
    // Windows reload history or bookmarks that changed on another device.
    void handleRemoteProfileChange(const std::set<std::string>& changed);
    // After remote canvas changes reached the store: every window that already
    // has a canvas controller reads its boards again.
    void handleRemoteCanvasChange();
    // Before the canvas push: every window's canvas edit still waiting for its
    // delayed save is written.
    void flushCanvasEdits();

private:
    void settingsDidChange(const AppSettings& previous);
    // Has the list held now written after the writes already queued.
    void writeUserScriptsLater();
    // The same for the block-list state.
    void writeBlockListsLater();
    void scheduleMaintenanceTick();
    void applyDiagnosticsDestination();
    std::optional<Profile> storedProfile(const Uuid& id) const;

    std::filesystem::path root_;
    Platform platform_;
    std::unique_ptr<ContentBlockerService> blocker_;
    std::shared_ptr<SecretStore> secrets_;
    std::unique_ptr<SettingsStore> settingsStore_;
    bool settingsRecoveredFromCorruption_ = false;
    std::unique_ptr<JSONFileStore<std::vector<UserScript>>> userScriptStore_;
    // Set while a queued write has not yet read the list: later changes need no write of their own.
    std::atomic<bool> userScriptWriteQueued_ = false;
    // A synced write can take longer than a keystroke may: user-scripts.json is written on this queue.
    std::unique_ptr<SerialQueue> userScriptWriter_;
    std::unique_ptr<JSONFileStore<BlockListState>> blockListStore_;
    std::atomic<bool> blockListWriteQueued_ = false;
    // Writing block-lists.json and reading downloaded lists take longer than
    // a frame for a long list. Outlives blockListClient_, whose completions use it.
    std::unique_ptr<SerialQueue> blockListWorker_;
    // List id -> the latest update whose hosts were stored, so that an older
    // download ending later does not put its hosts back.
    std::map<std::string, uint64_t> storedBlockListUpdates_;
    uint64_t blockListUpdates_ = 0;
    std::unique_ptr<ProfileStore> profileStore_;
    std::unique_ptr<SessionStore> sessionStore_;
    std::unique_ptr<DownloadManager> downloads_;
    std::unique_ptr<AIConversationStore> aiHistory_;
    std::unique_ptr<AssistantSession> assistantSession_;  // goes before secrets_, which it reads
    // Block-list downloads (no cookies, no cache), made on first use; it takes
    // every download still running with it when the environment goes.
    std::unique_ptr<HttpClient> blockListClient_;
    std::shared_ptr<Flag> syncFlag_;
    std::unique_ptr<BrowserServices> services_;
    bool syncWired_ = false;

    Property<AppSettings> settings_;
    Property<std::vector<UserScript>> userScripts_;
    Property<BlockListState> blockLists_;

    std::map<std::string, std::shared_ptr<ProfileContext>> contexts_;  // by the profile id's text
    // Stands in for the default profile while that cannot be opened.
    std::shared_ptr<ProfileContext> fallbackContext_;
    std::filesystem::path fallbackFolder_;
    bool launchRestored_ = false;  // dropVanishedFlowCursors has run
    Task saveTask_;
    Task maintenanceTask_;
    // Closures handed to longer-lived objects and delayed tasks hold this weakly.
    std::shared_ptr<AppEnvironment*> alive_;
};

}  // namespace quarn
