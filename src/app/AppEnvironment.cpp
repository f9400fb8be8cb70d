/*
 * Owns the browser's stores and services and connects them to the open windows. The constructor
 * loads the stores from one root folder and then observes settings, user scripts and block lists,
 * so a setter only sets a value and the observer saves and applies it. start() follows with the
 * first rule compilation, the appearance, synchronisation and the idle timer. Windows open on
 * profile contexts cached by id, and closing them leads to a delayed session save. Scheduler
 * callbacks and sync hooks reach the object through the weak handle alive_, while queued write
 * jobs use it directly, so the destructor waits for them.
 */
#include "app/AppEnvironment.hpp"

#include "app/AppearanceApplier.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "assistant/AIConversationStore.hpp"
#include "assistant/AssistantSession.hpp"
#include "app/DiagnosticsLog.hpp"
#include "app/EnvironmentWindow.hpp"
#include "app/ProfileContext.hpp"
#include "app/ProfileStore.hpp"
#include "app/SecretStore.hpp"
#include "app/SettingsStore.hpp"
#include "app/WebsiteDataStoreProvider.hpp"
#include "app/WindowHost.hpp"
#include "base/I18n.hpp"
#include "base/SerialQueue.hpp"
#include "base/Text.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "flow/FlowStore.hpp"
#include "library/BookmarkStore.hpp"
#include "library/InputResolution.hpp"
#include "peek/LinkPreviewLoader.hpp"
#include "search/SearchClient.hpp"
#include "search/SearchContext.hpp"
#include "sync/BookmarkSyncBridge.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/RemoteTab.hpp"
#include "sync/SyncCoordinator.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "tabs/DownloadManager.hpp"
#include "tabs/UserAgent.hpp"
#include "windows/SessionStore.hpp"

#include <algorithm>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quarn {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as missing, so an empty HOME does not produce paths that
// start at the file system root.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The end of the line for defaultContext(), which has to return a context. Because this never
// returns, the catch block there needs no return value.
[[noreturn]] void stopWithoutStorage() {
    std::fputs("Quarn Browser cannot create any storage, not even temporary.\n", stderr);
    std::abort();
}

}  // namespace

// A non-empty setting is taken as the root itself, with no folder name added. With HOME at
// /home/u, "~" gives /home/u and "~/q" gives /home/u/q, while "~other/q" stays as written because
// only a bare tilde or "~/" is expanded. Without a setting, XDG_DATA_HOME comes first, then
// .local/share under HOME, then the temporary folder, each with "Quarn Browser" added.
fs::path AppEnvironment::defaultStorageRoot(const std::optional<std::string>& dataDirSetting) {
    const auto home = environmentVariable("HOME");
    if (dataDirSetting && !dataDirSetting->empty()) {
        const std::string& text = *dataDirSetting;
        if (text[0] == '~' && home && (text.size() == 1 || text[1] == '/'))
            return fs::path(*home + text.substr(1));
        return fs::path(text);
    }
    fs::path base;
    if (auto dataHome = environmentVariable("XDG_DATA_HOME"))
        base = *dataHome;
    else if (home)
        base = fs::path(*home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return base / "Quarn Browser";
}

// The order in the body matters. Settings load first because they decide where diagnostics go, and
// the observers are connected last, so values read from the files are not saved straight back or
// applied to half-built members.
AppEnvironment::AppEnvironment(fs::path root, std::shared_ptr<SecretStore> secrets, Platform platform)
    : root_(std::move(root)),
      platform_(std::move(platform)),
      blocker_(std::make_unique<ContentBlockerService>(platform_.contentRules, &platform_.scheduler)),
      alive_(std::make_shared<AppEnvironment*>(this)) {
    // With an error code the call reports a failure instead of throwing, so a folder that cannot
    // be created does not end construction here.
    std::error_code ignored;
    fs::create_directories(root_, ignored);
    secrets_ = std::move(secrets);

    settingsStore_ = std::make_unique<SettingsStore>(root_ / "settings.json");
    settings_.set(settingsStore_->store().cached());
    settingsRecoveredFromCorruption_ = settingsStore_->store().recoveredFromCorruption();
    // As soon as the settings say where: the stores below report files they cannot read.
    applyDiagnosticsDestination();

    userScriptStore_ =
        std::make_unique<JSONFileStore<std::vector<UserScript>>>(root_ / "user-scripts.json", std::vector<UserScript>{});
    userScripts_.set(userScriptStore_->cached());
    userScriptWriter_ = std::make_unique<SerialQueue>(platform_.scheduler);
    blockListWorker_ = std::make_unique<SerialQueue>(platform_.scheduler);

    blockListStore_ = std::make_unique<JSONFileStore<BlockListState>>(root_ / "block-lists.json", BlockListState{});
    blockLists_.set(blockListStore_->cached());

    profileStore_ = std::make_unique<ProfileStore>(root_ / "Profiles");
    sessionStore_ = std::make_unique<SessionStore>(root_ / "Sessions");
    downloads_ = std::make_unique<DownloadManager>(root_ / "downloads.json", platform_.scheduler,
                                                   platform_.downloadPrompts, platform_.fileLauncher);
    if (platform_.downloadsFolder) downloads_->destinationDirectory = platform_.downloadsFolder;
    aiHistory_ = std::make_unique<AIConversationStore>(root_ / "intelligence-history.json", platform_.scheduler);
    profiles = profileStore_->store().cached().profiles;

    // The shared pointer behind this handle holds the address of the environment and is owned by
    // it. Once the member is destroyed, lock() gives null and the callbacks below do nothing or
    // return a neutral value. During the destructor's body the handle still works.
    std::weak_ptr<AppEnvironment*> weak = alive_;
    // The account's secret store, the sync flag, this device and the hub.
    std::shared_ptr<SecretStore> accountSecrets = platform_.accountSecrets;
    if (!accountSecrets) accountSecrets = std::make_shared<InMemorySecretStore>();
    // The services need a callback for the sync setting before the environment is ready to answer.
    // They get one that reads through this shared flag: it says true during their construction and
    // is then replaced by the real question. After the environment is gone the replacement answers
    // false.
    syncFlag_ = std::make_shared<Flag>(Flag{[] { return true; }});
    const DeviceDescription device = DeviceDescription::current(
        {platform_.prettyHostname, &DeviceDescription::systemHostName, DeviceDescription::kProductNameFile,
         QUARN_VERSION});
    services_ = std::make_unique<BrowserServices>(
        platform_.scheduler, platform_.syncClock ? *platform_.syncClock : platform_.scheduler, root_,
        std::move(accountSecrets), platform_.passkeys, device, platform_.backend,
        [flag = syncFlag_] { return flag->read(); },
        BrowserServices::Options{.backendOptions = platform_.backendOptions, .wallClock = nullptr});
    syncFlag_->read = [weak] {
        auto env = weak.lock();
        return env && (*env)->isSyncEnabled();
    };

    downloads_->askWhereToSave = [weak] {
        auto env = weak.lock();
        return env && (*env)->asksWhereToSaveDownloads();
    };

    // Every change is saved, then applied. The previous value is kept here
    // because observers only hear the new one.
    settings_.observe([this, previous = settings_.get()](const AppSettings& value) mutable {
        // The exchange stores the new value for next time and hands back the old one. If blockAds
        // goes from true to false, before holds true and previous now holds false. The first
        // change is compared with the settings loaded from the file.
        AppSettings before = std::exchange(previous, value);
        settingsDidChange(before);
    });
    userScripts_.observe([this](const std::vector<UserScript>& value) {
        // The store must have the new list before the write is queued, because the job writes
        // whatever the store holds when it runs.
        userScriptStore_->assign(value);
        writeUserScriptsLater();
        reinstallUserScripts();
    });
    blockLists_.observe([this](const BlockListState& value) {
        // As with the user scripts, the store is updated first and the file follows in the
        // background. The rules are compiled from the observed value, so they do not wait for the
        // file.
        blockListStore_->assign(value);
        writeBlockListsLater();
        recompileContentRules();
    });
}

LinkPreviewLoader& AppEnvironment::linkPreviews() { return services_->peek(); }

// The session is made at the first request and then shared by all callers until the environment
// goes.
AssistantSession& AppEnvironment::assistantSession() {
    if (!assistantSession_) assistantSession_ = std::make_unique<AssistantSession>(platform_.scheduler);
    return *assistantSession_;
}

AppEnvironment::~AppEnvironment() {
    // The last edit of a user script reaches the file before the store goes.
    waitUntilUserScriptsWritten();
    // The jobs on both queues capture this, so they have to be finished before any member is
    // destroyed.
    waitUntilBlockListsWritten();
    // Its hooks reach windows and profile stores: it goes first.
    services_.reset();
    // A session save that is still waiting is dropped here, not carried out.
    saveTask_.cancel();
    maintenanceTask_.cancel();
    // The folder name is set only if the default profile could not be opened and a temporary one
    // took its place.
    if (!fallbackFolder_.empty()) {
        std::error_code ignored;
        fs::remove_all(fallbackFolder_, ignored);
    }
}

// To be called after construction. Rule compilation is only posted here and runs in a later turn
// of the scheduler, while wireSync() opens the default profile at once.
void AppEnvironment::start() {
    recompileContentRules();
    applyAppearance();
    wireSync();
    scheduleMaintenanceTick();
}

void AppEnvironment::scheduleMaintenanceTick() {
    // Cancelling first keeps a single timer pending, however often this is called.
    maintenanceTask_.cancel();
    std::weak_ptr<AppEnvironment*> weak = alive_;
    maintenanceTask_ = platform_.scheduler.after(toSchedulerDuration(kMaintenanceInterval), [weak] {
        auto env = weak.lock();
        if (!env) return;
        AppEnvironment& self = **env;
        // The next tick is set up before the work of this one. The suspension itself is posted as
        // a separate job, so it runs outside the timer's callback and checks the handle again.
        self.scheduleMaintenanceTick();
        self.platform_.scheduler.post([weak] {
            if (auto env = weak.lock()) (*env)->suspendIdleTabs();
        });
    });
}

// A private context has a null library, so its search has no saved data to draw on through it. The
// client and library are plain pointers into services_, so the context must not be used after the
// environment is gone.
std::shared_ptr<SearchContext> AppEnvironment::makeSearchContext(bool isPrivate) {
    auto context = std::make_shared<SearchContext>();
    context->client = &services_->search();
    context->library = isPrivate ? nullptr : &services_->library();
    context->isPrivate = isPrivate;
    context->preferences = services_->preferencesHook();
    context->historyChanged = services_->historyChangedHook();
    return context;
}

void AppEnvironment::requestSync(double delaySeconds) { services_->sync().requestSync(delaySeconds); }

// MARK: - Settings, user scripts and block lists

void AppEnvironment::setSettings(AppSettings value) { settings_.set(std::move(value)); }

void AppEnvironment::setUserScripts(std::vector<UserScript> value) { userScripts_.set(std::move(value)); }

void AppEnvironment::setBlockLists(BlockListState value) { blockLists_.set(std::move(value)); }

// Starts a download and reports one of three results: an error, a count of the downloaded entries
// once they are applied, or an empty optional when the download was not used. If the environment
// is gone when the download ends, the callback is not called at all.
void AppEnvironment::updateBlockList(const BlockListSource& source,
                                     std::function<void(BlockListUpdateResult)> done) {
    if (!blockListClient_) blockListClient_ = std::make_unique<HttpClient>(platform_.scheduler, platform_.blockListHttp);
    std::weak_ptr<AppEnvironment*> weak = alive_;
    // The number records the order in which updates were started. It is counted over all lists
    // together but compared per list, so gaps within one list do not matter.
    const uint64_t update = ++blockListUpdates_;
    downloadBlockList(
        *blockListClient_, *blockListWorker_, source,
        [weak, id = source.id, update, done = std::move(done)](BlockListDownloadResult result) {
            auto env = weak.lock();
            if (!env) return;
            AppEnvironment& self = **env;
            if (!result) return done(std::unexpected(std::move(result.error())));
            // An id not seen before gets an entry of 0, which is below any update number.
            uint64_t& stored = self.storedBlockListUpdates_[id.toString()];
            // Downloads of one list can finish out of order. If updates 5 and 6 are started and 6
            // ends first, 6 is stored; when 5 ends, 6 > 5 holds and the older content is dropped.
            if (stored > update) return done(std::optional<size_t>());
            // The size is taken now because the result is moved away in the next step.
            const size_t count = result->size();
            // Applied to the state as it is now: edits made during the download stay.
            auto lists = self.blockLists().withDownload(id, std::move(*result), std::chrono::system_clock::now());
            if (!lists) {
                // No new state came back, so the entry for this id is removed again. The reference
                // stored points into that entry and must not be used after this.
                self.storedBlockListUpdates_.erase(id.toString());
                return done(std::optional<size_t>());
            }
            // The number is noted before the state is set, because setting it runs the observer
            // that saves the lists and starts a compilation.
            stored = update;
            self.setBlockLists(std::move(*lists));
            done(count);
        });
}

void AppEnvironment::writeUserScriptsLater() {
    // The exchange returns the old flag, so only the first of several quick changes queues a job.
    // Ten edits made before that job starts lead to one write holding the tenth. A store without a
    // file has nothing to write.
    if (!userScriptStore_->url() || userScriptWriteQueued_.exchange(true)) return;
    // The environment waits for the queue before the store and the flag go.
    userScriptWriter_->async([this] {
        // Cleared before the list is read: a change made after this point queues a write of its own.
        userScriptWriteQueued_.store(false);
        userScriptStore_->writeCurrent();  // a failure is in the diagnostics log; the list stays in memory
    });
}

void AppEnvironment::waitUntilUserScriptsWritten() { userScriptWriter_->waitForJobs(); }

void AppEnvironment::writeBlockListsLater() {
    // Works like writeUserScriptsLater(), with its own flag and queue. This queue is also the one
    // handed to the block list downloads.
    if (!blockListStore_->url() || blockListWriteQueued_.exchange(true)) return;
    blockListWorker_->async([this] {
        // Cleared before the state is read: a change made after this point queues a write of its own.
        blockListWriteQueued_.store(false);
        blockListStore_->writeCurrent();  // a failure is in the diagnostics log; the state stays in memory
    });
}

// Because downloads share this queue, the wait covers any jobs they have placed on it too, not
// just writes to the file.
void AppEnvironment::waitUntilBlockListsWritten() { blockListWorker_->waitForJobs(); }

void AppEnvironment::settingsDidChange(const AppSettings& previous) {
    settingsStore_->store().save(settings_.get());
    applySettingsChanges(previous);
}

// Only what differs from the previous value is applied: a change of appearance alone does not
// recompile the rules. Settings such as the homepage or the minutes before suspension have no
// branch here because they are read afresh when needed. A new setting that has to act on open
// windows needs its own comparison.
void AppEnvironment::applySettingsChanges(const AppSettings& previous) {
    const AppSettings& now = settings_.get();
    if (now.contentBlockerEnabled != previous.contentBlockerEnabled || now.blockAds != previous.blockAds ||
        now.blockTrackers != previous.blockTrackers || now.blockerDisabledHosts != previous.blockerDisabledHosts)
        recompileContentRules();
    if (now.appearance != previous.appearance) applyAppearance();
    if (now.shortcutOverrides != previous.shortcutOverrides) shortcutsChanged.emit();
    // Forgets past failures, derives the phase and, when a run may start, asks for one after 0.2 s.
    if (now.syncEnabled != previous.syncEnabled) services_->sync().reevaluate();
    if (now.diagnosticsEnabled != previous.diagnosticsEnabled) applyDiagnosticsDestination();
    if (now.userScriptsEnabled != previous.userScriptsEnabled) reinstallUserScripts();
    if (now.customUserAgent != previous.customUserAgent) {
        // The value is worked out once and then given to every open window.
        const auto userAgent = customUserAgentValue(now.customUserAgent);
        for (const auto& window : windows.get()) window->setCustomUserAgent(userAgent);
    }
}

void AppEnvironment::applyDiagnosticsDestination() {
    if (settings_.get().diagnosticsEnabled)
        setDiagnosticLogDestination(root_ / "diagnostics.log");
    else
        setDiagnosticLogDestination(std::nullopt);
}

void AppEnvironment::reinstallUserScripts() {
    const bool enabled = settings_.get().userScriptsEnabled;
    for (const auto& window : windows.get()) {
        const auto context = window->context();
        // A private window is always passed false, whatever the setting says. A window without a
        // context is treated as not private.
        window->installUserScripts(userScripts_.get(), enabled && !(context && context->isPrivate));
    }
}

void AppEnvironment::recompileContentRules() {
    std::weak_ptr<AppEnvironment*> weak = alive_;
    // What is current when it runs: a copy of a long list taken here would
    // add to the turn that changed it.
    platform_.scheduler.post([weak] {
        if (auto env = weak.lock()) (*env)->blocker_->compile((*env)->settings_.get(), (*env)->blockLists_.get());
    });
}

// A platform without an appearance object is allowed, and then nothing happens.
void AppEnvironment::applyAppearance() {
    if (platform_.appearance) platform_.appearance->apply(settings_.get().appearance);
}

void AppEnvironment::suspendIdleTabs() {
    const int minutes = settings_.get().suspendTabsAfterMinutes;
    // Zero or a negative number turns suspension off. A setting of 30 asks each window to suspend
    // background tabs idle for 1800 seconds.
    if (minutes < 1) return;
    const std::chrono::seconds idle = std::chrono::minutes(minutes);
    for (const auto& window : windows.get()) window->suspendBackgroundTabs(idle);
}

// MARK: - Profiles

std::shared_ptr<ProfileContext> AppEnvironment::context(const Profile& profile) {
    // Windows of one profile share a single context, and with it the same open stores. A failed
    // opening returns null and is not remembered, so the next call tries again. Callers have to
    // handle the null, as openWindow() and defaultContext() do.
    const std::string key = profile.id.toString();
    if (auto found = contexts_.find(key); found != contexts_.end()) return found->second;
    try {
        auto opened = ProfileContext::open(profile, profileStore_->folder(profile.id), platform_.dataStores);
        // Read now in the background, so the first bookmarks panel need not wait.
        opened->bookmarks->loadMirror();
        // None of its tabs is open yet: entries left from an earlier run name tabs gone for good.
        if (launchRestored_) opened->flow->change([](FlowTrail& trail) { trail.cursor.clear(); });
        contexts_[key] = opened;
        return opened;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<ProfileContext> AppEnvironment::defaultContext() {
    const Profile profile = profileStore_->defaultProfile();
    if (auto opened = context(profile)) return opened;
    // One stand-in for the whole run: windows opened on it share their tabs'
    // history and bookmarks, and no temporary folder is left per call.
    if (fallbackContext_) return fallbackContext_;
    try {
        // The random name keeps this run's folder apart from any other. The private context is
        // opened from a normal one placed there, and the destructor removes the folder.
        const fs::path folder = fs::temp_directory_path() / Uuid::random().toString();
        auto fallback = ProfileContext::open(profile, folder, platform_.dataStores);
        // Noted as soon as the folder is in use, so that it can be removed later.
        fallbackFolder_ = folder;
        fallbackContext_ = ProfileContext::openPrivate(*fallback, platform_.dataStores);
        writeDiagnosticLog("storage", "the default profile could not be opened; history and bookmarks are not saved");
        return fallbackContext_;
    } catch (const std::exception&) {
        stopWithoutStorage();
    }
}

std::string AppEnvironment::unsavedProfileNotice() {
    return tr("This profile could not be opened. History and bookmarks are not being saved.");
}

std::optional<std::string> AppEnvironment::syncStorageNotice() const {
    if (!services_->mirrorFailedToOpen()) return std::nullopt;
    return tr("Your synchronized data could not be opened. Changes made now are kept only until you quit.");
}

// The name is trimmed first, so one made of spaces alone becomes the translated "New Profile".
Profile AppEnvironment::addProfile(std::string_view name, int colorIndex) {
    Profile profile;
    profile.id = Uuid::random();
    profile.name = std::string(text::trimWhitespace(name));
    if (profile.name.empty()) profile.name = tr("New Profile");
    profile.colorIndex = colorIndex;
    profile.symbol = "person.crop.circle";
    profile.createdAt = std::chrono::system_clock::now();

    // Works on a copy of the whole list, so the default profile's id and the other entries are
    // saved with it. The public list is then refreshed from the store, which keeps both the same.
    ProfileList list = profileStore_->store().cached();
    list.profiles.push_back(profile);
    profileStore_->store().save(list);
    profiles = profileStore_->store().cached().profiles;
    return profile;
}

// Runs in a fixed order: close the profile's windows, drop its cached context, delete its stored
// data, and remove the website data last. The default profile is refused, so there is always one
// for openWindow() to fall back on.
void AppEnvironment::deleteProfile(const Uuid& id) {
    if (profileStore_->store().cached().defaultID == id) return;
    if (!storedProfile(id)) return;  // an unknown id closes nothing

    // This is a copy, because closing a window can lead to windowDidClose(), which replaces the
    // list during the loop.
    const auto open = windows.get();
    for (const auto& window : open) {
        const auto context = window->context();
        if (context && context->profile.id == id) window->closeWithoutAsking();
    }
    // Gives up the cache's hold on the profile's stores before their folder is deleted.
    contexts_.erase(id.toString());
    // If the deletion fails, the profile stays in the list and its website data is left alone,
    // though its windows are already closed.
    if (!profileStore_->deleteProfile(id)) return;
    profiles = profileStore_->store().cached().profiles;

    // The engine lets go of the store only once every web view using it is gone.
    WebsiteDataStoreProvider& dataStores = platform_.dataStores;
    std::weak_ptr<AppEnvironment*> weak = alive_;
    platform_.scheduler.after(toSchedulerDuration(kWebsiteDataRemovalDelay), [weak, &dataStores, id] {
        if (weak.lock()) dataStores.removePersistentStore(id);
    });
}

std::optional<Profile> AppEnvironment::storedProfile(const Uuid& id) const {
    for (const Profile& profile : profileStore_->store().cached().profiles)
        if (profile.id == id) return profile;
    return std::nullopt;
}

}  // namespace quarn

namespace quarn {

// MARK: - Windows and sessions

bool AppEnvironment::restoreLastSession() {
    // The recovery note is set before the checks below, so the user can be told about it even when
    // there is nothing to restore.
    const SessionLoadOutcome outcome = sessionStore_->load();
    if (auto note = quarn::sessionRecoveryNote(outcome)) sessionRecoveryNote = *note;
    if (!outcome.snapshot) return false;

    const auto toRestore = outcome.snapshot->windowsToRestore();
    if (toRestore.empty()) return false;
    for (const WindowSnapshot& window : toRestore) {
        // Each window comes back in its own profile while that still exists.
        std::optional<Profile> profile;
        // A profile that has been deleted gives no value here, and openWindow() then uses the
        // default one.
        if (window.profileID) profile = storedProfile(*window.profileID);
        openWindow(profile, false, window, std::nullopt);
    }
    // True means that at least one window is open now, not that every saved window came back.
    return !windows.get().empty();
}

// The profile is chosen in three steps: the one passed in, then the one named by the snapshot if
// it still exists, then the default. If the chosen one cannot be opened, the default context takes
// over. Null is returned only when a private context could not be made.
std::shared_ptr<EnvironmentWindow> AppEnvironment::openWindow(const std::optional<Profile>& profile, bool isPrivate,
                                                              const std::optional<WindowSnapshot>& snapshot,
                                                              const std::optional<Url>& url) {
    std::optional<Profile> chosen = profile;
    if (!chosen && snapshot && snapshot->profileID) chosen = storedProfile(*snapshot->profileID);
    if (!chosen) chosen = profileStore_->defaultProfile();

    std::shared_ptr<ProfileContext> windowContext = context(*chosen);
    if (!windowContext) windowContext = defaultContext();
    const bool unsaved = windowContext == fallbackContext_;
    if (isPrivate) {
        try {
            windowContext = ProfileContext::openPrivate(*windowContext, platform_.dataStores);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    auto window = platform_.windows->makeWindow(windowContext, snapshot ? snapshot->frame : std::nullopt);
    // A private window takes the saved frame but not the saved tabs.
    if (snapshot && !isPrivate) window->restore(*snapshot);
    // A window must not start empty. With no tabs after restoring, it opens the address or the new
    // tab page; with three restored tabs and an address, the address is opened in addition to
    // them.
    if (window->tabCount() == 0)
        window->openTab(url ? url : newTabURL());
    else if (url)
        window->openTab(url);

    // The list is copied, extended and assigned back as a whole. The window is in the list before
    // it is shown, so code reached from show() can already find it.
    auto list = windows.get();
    list.push_back(window);
    windows = std::move(list);
    window->show();
    if (unsaved) window->showToast(unsavedProfileNotice());
    return window;
}

std::shared_ptr<EnvironmentWindow> AppEnvironment::frontWindowState() const {
    const auto& open = windows.get();
    for (const auto& window : open)
        if (window->isKey()) return window;
    // No window has the focus, for example when another application is in front. The last one in
    // the list is then used, which is the one opened most recently and not necessarily the one
    // used last.
    return open.empty() ? nullptr : open.back();
}

// An address from outside is not added to a private window. If the front one is private, has no
// context or does not exist, a new normal window on the default profile takes it.
void AppEnvironment::openURL(const Url& url) {
    if (auto front = frontWindowState()) {
        const auto frontContext = front->context();
        if (frontContext && !frontContext->isPrivate) {
            front->openTab(url);
            front->show();
            return;
        }
    }
    openWindow(std::nullopt, false, std::nullopt, url);
}

std::optional<Url> AppEnvironment::newTabURL() const {
    const AppSettings& current = settings_.get();
    if (current.newTabContent != NewTabContent::homepage) return std::nullopt;
    const SearchEngine engine = current.searchEngine();
    const std::vector<SearchEngine> engines = current.searchEngines();
    std::vector<SearchEngineTerms> keywords;
    keywords.reserve(engines.size());
    for (const SearchEngine& e : engines) keywords.push_back({e.shortcut, e.urlTemplate});
    // The homepage setting is resolved like typed input, with the chosen engine and the shortcuts
    // of all engines. Text that cannot be resolved yields no address, the same answer as for a new
    // tab page that is not the homepage.
    auto resolved = resolveInput(current.homepage, {engine.shortcut, engine.urlTemplate}, keywords);
    if (!resolved) return std::nullopt;
    return resolved->url;
}

SessionSnapshot AppEnvironment::makeSessionSnapshot() const {
    SessionSnapshot snapshot;
    snapshot.version = 1;
    snapshot.savedAt = std::chrono::system_clock::now();
    for (const auto& window : windows.get()) {
        const auto windowContext = window->context();
        // Private windows leave no trace in the session file. A window without a context is still
        // saved.
        if (windowContext && windowContext->isPrivate) continue;
        snapshot.windows.push_back(window->makeSnapshot());
    }
    return snapshot;
}

// An error is logged and goes no further, so callers need not catch it. Synchronisation is asked
// for either way, because the open tabs that it sends come from the windows and not from the saved
// file.
void AppEnvironment::saveSession() {
    try {
        sessionStore_->save(makeSessionSnapshot());
    } catch (const std::exception& error) {
        writeDiagnosticLog("session", std::string("save failed: ") + error.what());
    }
    requestSync(10);
}

// Each call restarts the delay, so a burst of changes ends in one save after the last of them.
// While the application is terminating nothing is scheduled; otherwise the windows closing one by
// one could replace the saved session with an ever shorter one.
void AppEnvironment::scheduleSessionSave() {
    if (isTerminating) return;
    saveTask_.cancel();
    std::weak_ptr<AppEnvironment*> weak = alive_;
    saveTask_ = platform_.scheduler.after(toSchedulerDuration(kSessionSaveDelay), [weak] {
        if (auto env = weak.lock()) (*env)->saveSession();
    });
}

// The windows are added to those already open. Passing no profile leaves it to openWindow() to
// look up the one in the snapshot.
void AppEnvironment::openSessionSnapshot(const SessionSnapshot& snapshot) {
    for (const WindowSnapshot& window : snapshot.windowsToRestore()) openWindow(std::nullopt, false, window, std::nullopt);
}

void AppEnvironment::windowDidClose(const EnvironmentWindow& closed) {
    auto list = windows.get();
    std::shared_ptr<EnvironmentWindow> removed;
    std::erase_if(list, [&](const std::shared_ptr<EnvironmentWindow>& w) {
        if (w.get() != &closed) return false;
        // Keeps the window alive after it leaves the list, since the test below still asks for its
        // context and the caller's reference must stay valid.
        removed = w;
        return true;
    });
    windows = list;

    const auto isPrivateWindow = [](const std::shared_ptr<EnvironmentWindow>& w) {
        const auto c = w->context();
        return c && c->isPrivate;
    };
    // The clean-up waits for the last private window. With two open, closing the first leaves one
    // in the list and nothing is discarded; closing the second clears the downloads and the search
    // cache. A window that was not in the list triggers no clean-up.
    if (removed && isPrivateWindow(removed) && std::ranges::none_of(list, isPrivateWindow)) {
        downloads_->discardPrivateDownloads();
        // Pages of private searches must not be served to later windows.
        services_->search().clear();
    }
    if (!isTerminating) scheduleSessionSave();
}

void AppEnvironment::dropVanishedFlowCursors() {
    // From now on context() clears the cursors of any profile it opens. Call this only after the
    // session is restored: tabs count as alive only if an open window holds them, so an earlier
    // call would drop the cursors of tabs about to return.
    launchRestored_ = true;
    std::set<Uuid> held;
    for (const auto& window : windows.get())
        for (const TabSnapshot& tab : window->makeSnapshot().tabs) held.insert(tab.id);
    for (const auto& [key, opened] : contexts_)
        opened->flow->change([&](FlowTrail& trail) {
            // Drops the entries whose tab id is in no open window and keeps the others, so a
            // restored tab finds its place again.
            std::erase_if(trail.cursor, [&](const auto& entry) { return !held.contains(entry.first); });
        });
}

void AppEnvironment::waitUntilFlowWritten() {
    for (const auto& [key, opened] : contexts_) opened->flow->waitUntilWritten();
}

void AppEnvironment::waitUntilCanvasWritten() {
    for (const auto& [key, opened] : contexts_) opened->canvas->waitForWrites();
    if (fallbackContext_) fallbackContext_->canvas->waitForWrites();
}

}  // namespace quarn

namespace quarn {

// MARK: - Synchronisation hooks

namespace {

// Limits what is sent to other devices to web pages; a local file or an internal page is left out.
bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The display title of a tab as other devices see it: the page title, else
// the host, else the whole address.
std::string syncTitle(const BrowserTab& tab, const Url& url) {
    if (!tab.title().empty()) return tab.title();
    if (!url.host().empty()) return url.host();
    return url.absoluteString();
}

}  // namespace

void AppEnvironment::wireSync() {
    // A second call must not replace the bridges or start the coordinator again.
    if (syncWired_) return;
    syncWired_ = true;
    BrowserServices& hub = *services_;
    // Only the default profile is synchronised, and never the private stand-in.
    const auto context = defaultContext();
    if (context && !context->isPrivate) {
        // Each bridge keeps the context, whose stores it works on, alive.
        hub.historyBridge = std::shared_ptr<HistorySyncBridge>(
            new HistorySyncBridge(*context->history, hub.mirror(), BrowserServices::kHistoryCaptureLimit),
            [context](HistorySyncBridge* bridge) { delete bridge; });
        hub.bookmarkBridge =
            std::shared_ptr<BookmarkSyncBridge>(new BookmarkSyncBridge(*context->bookmarks, hub.mirror()),
                                                [context](BookmarkSyncBridge* bridge) { delete bridge; });
        if (context->canvas)
            hub.canvasBridge =
                std::shared_ptr<CanvasSyncBridge>(new CanvasSyncBridge(context->canvas, hub.mirror()),
                                                  [context](CanvasSyncBridge* bridge) { delete bridge; });
    }
    std::weak_ptr<AppEnvironment*> weak = alive_;
    // Also without a bridge: the windows still read the boards again.
    hub.onRemoteCanvasChange = [weak] {
        if (auto env = weak.lock()) (*env)->handleRemoteCanvasChange();
    };
    hub.flushCanvasEdits = [weak] {
        if (auto env = weak.lock()) (*env)->flushCanvasEdits();
    };
    hub.tabsProvider = [weak] {
        auto env = weak.lock();
        // Once the environment is gone, the hub gets two empty lists instead of a failure.
        if (!env) return std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>>{};
        return (*env)->openTabsForSync();
    };
    hub.onRemoteProfileChange = [weak](const std::set<std::string>& changed) {
        if (auto env = weak.lock()) (*env)->handleRemoteProfileChange(changed);
    };
    // Comes last, so that the coordinator finds the bridges and hooks in place when it starts.
    hub.sync().start();
}

std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>> AppEnvironment::openTabsForSync() const {
    std::vector<std::shared_ptr<BrowserWindowState>> states;
    for (const auto& window : windows.get())
        if (auto state = window->windowState()) states.push_back(std::move(state));
    return tabsForSync(states);
}

// Returns the open tabs first and the recently closed ones second. Windows that are private or
// have no profile contribute to neither list, and entries without an address are skipped.
std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>> AppEnvironment::tabsForSync(
    const std::vector<std::shared_ptr<BrowserWindowState>>& windows) {
    std::vector<RemoteTab> open;
    std::vector<RemoteTab> closed;
    for (const auto& state : windows) {
        if (!state->profile || state->profile->isPrivate) continue;
        for (const auto& tab : state->tabs.get()) {
            const auto url = tab->url.get();
            if (!url || !isWebScheme(url->scheme())) continue;
            open.push_back({syncTitle(*tab, *url), url->absoluteString()});
        }
        for (const TabSnapshot& snapshot : state->recentlyClosed.get()) {
            if (!snapshot.url) continue;
            const auto url = Url::parse(*snapshot.url);
            if (!url || !isWebScheme(url->scheme())) continue;
            // The address was parsed only to check its scheme and is passed on as it was saved.
            // The saved title is used even if it is empty, unlike for open tabs, which fall back
            // to the host.
            closed.push_back({snapshot.title, *snapshot.url});
        }
    }
    return {std::move(open), std::move(closed)};
}

void AppEnvironment::handleRemoteCanvasChange() {
    for (const auto& window : windows.get()) {
        const auto state = window->windowState();
        if (!state) continue;
        // A window that has no canvas controller yet is skipped, as it has nothing loaded that
        // could be out of date.
        if (const auto& controller = state->existingCanvasController()) controller->reload();
    }
}

void AppEnvironment::flushCanvasEdits() {
    for (const auto& window : windows.get())
        if (const auto state = window->windowState()) state->flushCanvas();
}

// The names are those of the collections that changed. Each window's counter goes up by one, say
// from 4 to 5, so that whatever watches it sees a new value and can read the data again. Other
// collection names change nothing here.
void AppEnvironment::handleRemoteProfileChange(const std::set<std::string>& changed) {
    const bool history = changed.contains(HistorySyncBridge::kCollection);
    const bool bookmarks = changed.contains(BookmarkSyncBridge::kCollection);
    // Private windows too: they show the history and bookmarks of their profile.
    for (const auto& window : windows.get()) {
        const auto state = window->windowState();
        if (!state) continue;
        if (history) state->historyRevision = state->historyRevision.get() + 1;
        if (bookmarks) state->bookmarksRevision = state->bookmarksRevision.get() + 1;
    }
}

}  // namespace quarn
