/*
 * Connects GApplication's signals to the browser's environment and carries the process from launch
 * to quit. Registration emits startup, which adds the actions and intents and queues startUp on
 * the idle loop; startUp then builds the stores, the environment and the menu in dependency order
 * and opens the first windows. Work that arrives earlier is parked in pendingURLs_ and
 * pendingActions_ and replayed at the end of startUp. Two flags steer nearly everything:
 * didFinishLaunching_ marks when the environment may be used, and isTestHost_ keeps a test process
 * from opening browser windows. Delayed callbacks reach the delegate through a weak pointer to
 * alive_.
 */
#include "views/app/AppDelegate.hpp"

#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/DiagnosticsLog.hpp"
#include "app/EnvironmentWindow.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/LaunchRules.hpp"
#include "app/ProfileContext.hpp"
#include "app/SystemIntents.hpp"
#include "assistant/AIConversationStore.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Uuid.hpp"
#include "design/AmbientTheme.hpp"
#include "app/BrowserServices.hpp"
#include "platform/SystemPasskeyAuthorizer.hpp"
#include "platform/dbus/HostnameReader.hpp"
#include "platform/dbus/IntentService.hpp"
#include "platform/gtk/BootTimeScheduler.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "platform/gtk/DesktopFileLauncher.hpp"
#include "platform/gtk/GtkDownloadPrompts.hpp"
#include "platform/gtk/UserDirectories.hpp"
#include "platform/secret/KeychainStore.hpp"
#include "platform/webkit/WebKitContentRuleStore.hpp"
#include "platform/webkit/WebKitDownloads.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "sync/SyncCoordinator.hpp"
#include "tabs/ContentRuleStore.hpp"
#include "tabs/DownloadItem.hpp"
#include "tabs/DownloadManager.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/MainMenu.hpp"
#include "views/app/SettingsWindow.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/messagedialog.h>

#include <cstdlib>
#include <fstream>

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Gives launch::isTestHost a plain function to look variables up with; the result is null for a
// variable that is not set.
const char* environmentVariable(const char* name) { return std::getenv(name); }

// An empty variable counts as unset. With XDG_CONFIG_HOME empty and HOME=/home/ada the result is
// /home/ada/.config; with neither set it falls back to the temporary folder.
fs::path configurationHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return config;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config";
    return fs::temp_directory_path();
}

}  // namespace

// Only connects signals; nothing that needs a display or the storage root is made here, since that
// has to wait for handleStartup and startUp. HANDLES_OPEN makes GApplication deliver file
// arguments through the open signal instead of activate.
AppDelegate::AppDelegate(UserDefaults::Overrides launchOverrides, RendererChoice rendering)
    : app_(Gtk::Application::create(kApplicationID, Gio::Application::Flags::HANDLES_OPEN)),
      defaults_(std::make_unique<UserDefaults>(UserDefaults::fileIn(configurationHome()), std::move(launchOverrides))),
      rendering_(std::move(rendering)),
      alive_(std::make_shared<AppDelegate*>(this)) {
    app_->add_main_option_entry(Gio::Application::OptionType::BOOL, "new-window", '\0', tr("Open a new window"));
    app_->add_main_option_entry(Gio::Application::OptionType::BOOL, "new-private-window", '\0',
                                tr("Open a new private window"));
    // The false places this handler ahead of GApplication's default one, so its return value
    // decides whether the process goes on.
    app_->signal_handle_local_options().connect(sigc::mem_fun(*this, &AppDelegate::handleLocalOptions), false);
    app_->signal_startup().connect(sigc::mem_fun(*this, &AppDelegate::handleStartup));
    // "Active" is some window of the application being active.
    app_->signal_window_added().connect([this](Gtk::Window* window) {
        // Each window reports its own activity; activeWindowChanged then looks at all of them
        // together, so one window losing focus does not count as the application losing it.
        window->property_is_active().signal_changed().connect([this] { activeWindowChanged(); });
        activeWindowChanged();
        // The pool exists only when drawing goes through Cairo, and it is made in handleStartup,
        // before any window is added.
        if (framePool_) framePool_->watch(window->gobj());
    });
    // A window that closes while active may leave the application with no active window, so the
    // state is checked again.
    app_->signal_window_removed().connect([this](Gtk::Window*) { activeWindowChanged(); });
    app_->signal_activate().connect(sigc::mem_fun(*this, &AppDelegate::handleActivate));
    app_->signal_open().connect([this](const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring&) {
        std::vector<std::string> addresses;
        for (const auto& file : files) addresses.push_back(file->get_uri());
        openURLs(addresses);
    });
}

// Members are destroyed in reverse order of declaration, which would end frontWindowChanged_
// before the menu that was given this delegate as its host. Resetting here lets the intents, the
// menu and the windows go while the signal and the environment still exist.
AppDelegate::~AppDelegate() {
    activeCheck_.cancel();
    intents_.reset();
    mainMenu_.reset();
    quitDialog_.reset();
    settingsWindow_.reset();
}

int AppDelegate::run(int argc, char** argv) { return app_->run(argc, argv); }

// The return value follows GApplication's convention: -1 continues with normal processing,
// anything from 0 up ends the process with that exit status. When both options are given, the
// private window wins.
int AppDelegate::handleLocalOptions(const Glib::RefPtr<Glib::VariantDict>& options) {
    const char* action = options->contains("new-private-window") ? "new-private-window"
                         : options->contains("new-window")       ? "new-window"
                                                                 : nullptr;
    if (!action) return -1;
    try {
        // Must come before activate_action and is_remote, which need to know whether another
        // instance holds the name. In a first instance registering also emits startup, so
        // handleStartup has added the actions by the next step.
        app_->register_application();
    } catch (const Glib::Error&) {
        return 1;
    }
    // In a first instance the action runs before startUp, so whenLaunched queues it and the window
    // opens at the end of launching. In a second process it is forwarded to the running one, and
    // this process exits with 0.
    app_->activate_action(action);
    // The running application does it; a first instance goes on launching.
    return app_->is_remote() ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Launch
// ---------------------------------------------------------------------------

void AppDelegate::handleStartup() {
    adw_init();
    // Made before the first window, because the window-added handler watches a window only if the
    // pool is there already.
    if (rendering_.drawsWithCairo()) framePool_ = X11FramePool::keepFor(gdk_display_get_default());
    // Closing the last window never quits.
    app_->hold();
    // The actions have to exist when startup returns: handleLocalOptions activates one of them
    // straight after registering.
    addActions();
    addTestProbe();
    registerIntents();
    // Launching finishes once the main loop runs, after the addresses given
    // on the command line were handed over.
    std::weak_ptr<AppDelegate*> weak = alive_;
    // activate and open are emitted before this idle callback runs. They find didFinishLaunching_
    // false, so activation does nothing and addresses are queued.
    Glib::signal_idle().connect_once([weak] {
        if (auto self = weak.lock()) (*self)->startUp();
    });
}

// Builds everything in the order the parts need each other, then opens windows. The test host
// check comes first because the storage root and the secret stores depend on it: a test host gets
// a fresh, randomly named folder under the temporary directory, so two test runs do not share
// data.
void AppDelegate::startUp() {
    isTestHost_ = launch::isTestHost(environmentVariable);

    // 1. Storage root.
    fs::path root = isTestHost_ ? fs::temp_directory_path() / ("QuarnBrowserTestHost-" + Uuid::random().toString())
                                : AppEnvironment::defaultStorageRoot(defaults_->stringValue("QRNDataDir"));
    // 2. Secret stores of the assistant's keys and of the account.
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<SecretStore> accountSecrets;
    // A test host keeps its secrets in memory and leaves the user's keyring alone. Both branches
    // make two separate stores, one for the assistant's keys and one for the account.
    if (isTestHost_) {
        secrets = std::make_shared<InMemorySecretStore>();
        accountSecrets = std::make_shared<InMemorySecretStore>();
    } else {
        secrets = std::make_shared<KeychainStore>(KeychainStore::providerKeysService);
        accountSecrets = std::make_shared<KeychainStore>(KeychainStore::accountService);
    }
    // 3. Backend configuration; the account service reads it.
    backend_ = loadBackendConfiguration(*defaults_);

    // 4. The environment.
    dataStores_ = std::make_unique<WebKitWebsiteDataStores>(root);
    syncClock_ = std::make_unique<BootTimeScheduler>();
    // The authorizer is shared with the environment and may ask for a window late; the weak
    // pointer turns a call after the delegate is gone into a null window.
    std::weak_ptr<AppDelegate*> weakSelf = alive_;
    auto passkeys = std::make_shared<SystemPasskeyAuthorizer>(scheduler_, backend_->relyingParty, accountSecrets,
                                                              [weakSelf]() -> Gtk::Window* {
                                                                  auto self = weakSelf.lock();
                                                                  return self ? (*self)->passkeyAnchorWindow() : nullptr;
                                                              });
    tabPlatform_ = std::make_unique<WebKitTabPlatform>(scheduler_);
    // Set before the first tab can be made, so that web views follow the rendering choice from the
    // start.
    tabPlatform_->webHardwareAcceleration = rendering_.webHardwareAcceleration;
    windowHost_ = std::make_shared<BrowserWindowHost>();
    auto prompts = std::make_shared<GtkDownloadPrompts>();
    // scheduler_, dataStores_ and syncClock_ stay owned by the delegate. They are declared before
    // environment_ and so are destroyed after it; keep that order when adding members the
    // environment points to.
    environment_ = std::make_unique<AppEnvironment>(
        root, secrets,
        AppEnvironment::Platform{
            .scheduler = scheduler_,
            .dataStores = *dataStores_,
            .contentRules = WebKitContentRuleStore::create(root / std::string(kContentRulesFolderName)),
            .downloadPrompts = prompts,
            .fileLauncher = std::make_shared<DesktopFileLauncher>(),
            .appearance = std::make_shared<AdwAppearanceApplier>(),
            .windows = windowHost_,
            .downloadsFolder = userDownloadsFolder,
            .accountSecrets = accountSecrets,
            .backend = *backend_,
            .backendOptions = std::nullopt,
            .passkeys = passkeys,
            .syncClock = syncClock_.get(),
            .prettyHostname = [] { return readPrettyHostname(); },
        });
    // A plain pointer: defaults_ is made in the constructor and outlives the environment.
    environment_->userDefaults = defaults_.get();
    // The environment has set the diagnostics log up.
    writeDiagnosticLog("rendering", rendering_.description());
    windowEnvironment_ = std::make_unique<AppWindowEnvironment>(*environment_, *tabPlatform_);
    windowEnvironment_->settingsWindowShower = [this](std::optional<SettingsSection> section) {
        showSettingsWindow(section);
    };
    // The environment needs the host when it is constructed, and the host needs the environment,
    // so the host is made empty and connected here. This and the windowMade hook must be in place
    // before the first openWindow, or that window would miss its registration with the application
    // and its menu shortcuts.
    windowHost_->connect(*environment_, *windowEnvironment_);
    windowHost_->windowMade = [this](BrowserWindowController& controller) { windowMade(controller); };
    // Every website data session hands its downloads to the download manager.
    DownloadManager& downloads = environment_->downloads();
    // Installed before any window opens. The flag is inverted on the way: a session with
    // isPersistent false is attached with true.
    dataStores_->sessionCreated = [&downloads](WebKitNetworkSession* session, bool isPersistent) {
        WebKitDownloads::attach(downloads, session, !isPersistent);
    };
    // Opening or closing a window can change which one is in front, so the menu's host signal
    // fires for changes to the list as well as for changes of focus.
    environment_->windows.signalChanged().connect(
        [this](const std::vector<std::shared_ptr<EnvironmentWindow>>&) { frontWindowChanged_.emit(); });

    // 5. and 6. The main menu, rebuilt whenever the shortcuts change.
    installMainMenu();
    std::weak_ptr<AppDelegate*> weak = alive_;
    environment_->shortcutsChanged.connect([weak] {
        if (auto self = weak.lock()) (*self)->scheduleMenuRebuild();
    });

    // 7. and 8.
    didFinishLaunching_ = true;
    // A test host ends here with a complete environment but without windows. The queued addresses
    // and actions are not replayed, and later ones are dropped or left in the queue.
    if (isTestHost_) return;

    // 9.
    environment_->start();

    // 10. The last session, or one new window.
    bool opened = false;
    if (environment_->settings().restoreSessionOnLaunch) opened = environment_->restoreLastSession();
    // Also covers a session that was to be restored but gave no window, so that launching ends
    // with one open.
    if (!opened) environment_->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    environment_->dropVanishedFlowCursors();

    // 11. and 12. Addresses given at launch, as tabs of the front window.
    if (auto text = defaults_->stringValue("QRNOpenURLs")) {
        const auto urls = launch::openURLs(*text);
        for (size_t i = 0; i < urls.size(); ++i) {
            // Looked up again for each address, since opening a tab may change the state of the
            // windows. Without a front window the address is skipped.
            auto front = environment_->frontWindowState();
            auto state = front ? front->windowState() : nullptr;
            if (!state) continue;
            // Only the last address passes true: three addresses give false, false, true.
            state->openTab(urls[i], i + 1 == urls.size(), nullptr, nullptr);
        }
    }

    // 13. Addresses handed over before launching finished.
    auto pending = std::exchange(pendingURLs_, {});
    for (const Url& url : pending) environment_->openURL(url);
    // Moved out of the member before running, so the loop walks a local list that an action cannot
    // extend. Addresses go first, then actions such as a new window asked for on the command line.
    auto actions = std::exchange(pendingActions_, {});
    for (auto& action : actions) action();

    // 14. and 15. Recovery notes.
    if (auto note = environment_->sessionRecoveryNote())
        if (auto front = environment_->frontWindowState())
            if (auto state = front->windowState()) state->toast = *note;
    if (environment_->settingsRecoveredFromCorruption())
        if (auto front = environment_->frontWindowState())
            if (auto state = front->windowState())
                state->toast = tr("Your settings file was damaged and has been reset. A copy was kept next to it.");
    if (auto notice = environment_->syncStorageNotice())
        if (auto front = environment_->frontWindowState())
            if (auto state = front->windowState()) state->toast = *notice;

    // 16.
    activateApplication();

    // 17.
    if (defaults_->boolValue("QRNPerfLog").value_or(false)) measureLaunchTime();

    // 18.
    if (auto name = defaults_->stringValue("QRNShowSettings"))
        if (auto section = enumFromText<SettingsSection>(*name)) showSettingsWindow(*section);

    // 19. Only for a chosen storage root.
    if (defaults_->stringValue("QRNDataDir")) {
        if (auto name = defaults_->stringValue("QRNAmbient")) {
            if (auto theme = enumFromText<AmbientTheme>(*name)) {
                // Settings are replaced as a whole, so a copy is changed in this one field and
                // handed back with the rest untouched.
                AppSettings changed = environment_->settings();
                changed.startPage.ambient = *theme;
                environment_->setSettings(std::move(changed));
            }
        }
        if (auto feature = defaults_->stringValue("QRNVeru")) {
            // The name is copied into the callback, because the optional it comes from is gone
            // when the delay ends.
            scheduler_.after(launch::featureDelay(defaults_->doubleValue("QRNVeruDelay")), [weak, name = *feature] {
                if (auto self = weak.lock()) (*self)->openFeatureByName(name);
            });
        }
    }
}

void AppDelegate::measureLaunchTime() {
    // Taken when the main loop next runs: after the first window was opened.
    std::weak_ptr<AppDelegate*> weak = alive_;
    Glib::signal_idle().connect_once([weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto elapsed = launch::millisecondsSinceProcessStart();
        if (!elapsed) return;
        // Truncating means the file holds the latest measured launch only. Nothing is written when
        // the process start time could not be determined.
        std::ofstream file((*self)->environment_->root() / "perf-launch.json", std::ios::binary | std::ios::trunc);
        file << launch::launchTimeFileText(*elapsed);
    });
}

// Silent when there is no front window or when the name matches no command.
void AppDelegate::openFeatureByName(const std::string& name) {
    if (!environment_) return;
    auto front = environment_->frontWindowState();
    auto state = front ? front->windowState() : nullptr;
    if (!state) return;
    if (auto command = launch::featureCommand(name)) state->performCommand(*command);
}

// Three outcomes: before launching has finished the action is queued, afterwards it runs at once,
// and on a test host that has finished launching it is dropped.
void AppDelegate::whenLaunched(std::function<void()> action) {
    if (didFinishLaunching_) {
        if (!isTestHost_) action();
        return;
    }
    pendingActions_.push_back(std::move(action));
}

// Moving from one window to another makes the first inactive before the second is active. If that
// happens at 0 ms and 5 ms, the second call cancels the first check, and the one at 105 ms finds
// an active window, so nothing is reported.
void AppDelegate::activeWindowChanged() {
    activeCheck_.cancel();
    std::weak_ptr<AppDelegate*> weak = alive_;
    activeCheck_ = scheduler_.after(std::chrono::milliseconds(100), [weak] {
        auto self = weak.lock();
        if (!self) return;
        AppDelegate& delegate = **self;
        bool active = false;
        for (Gtk::Window* window : delegate.app_->get_windows()) active = active || window->is_active();
        // Only a real change passes, so synchronisation gets one start or stop for each turn
        // between active and inactive.
        if (active == delegate.isActive_) return;
        delegate.isActive_ = active;
        if (active)
            delegate.handleDidBecomeActive();
        else
            delegate.handleDidResignActive();
    });
}

// isTerminating keeps synchronisation from starting again when focus moves between windows while
// they are being closed for quitting.
void AppDelegate::handleDidBecomeActive() {
    if (!didFinishLaunching_ || isTestHost_ || !environment_ || environment_->isTerminating) return;
    environment_->services().sync().start();
}

void AppDelegate::handleDidResignActive() {
    if (!didFinishLaunching_ || isTestHost_ || !environment_) return;
    environment_->services().sync().stop();
}

void AppDelegate::activateApplication() {
    if (!environment_) return;
    if (auto front = environment_->frontWindowState()) front->show();
}

// ---------------------------------------------------------------------------
// Activation, addresses handed over, reopen
// ---------------------------------------------------------------------------

void AppDelegate::handleActivate() {
    // The first window comes with launching.
    if (!didFinishLaunching_ || isTestHost_) return;
    // Makes sure a browser window exists first; only then is there a front window for
    // activateApplication to show.
    handleReopen();
    activateApplication();
}

// Opens a window only if no browser window is visible. GTK still calls a minimised window visible,
// so that one is brought forward by activateApplication instead of being joined by a second.
void AppDelegate::handleReopen() {
    if (isTestHost_ || !environment_) return;
    for (const auto& window : environment_->windows()) {
        auto* controller = dynamic_cast<BrowserWindowController*>(window.get());
        if (controller && controller->window().get_visible()) return;
    }
    environment_->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
}

// Addresses are filtered before they are queued, so pendingURLs_ holds accepted ones only. startUp
// empties the queue; on a test host it is left as it is.
void AppDelegate::openURLs(const std::vector<std::string>& addresses) {
    auto urls = launch::acceptedHandedOverURLs(addresses);
    if (didFinishLaunching_ && !isTestHost_) {
        for (const Url& url : urls) environment_->openURL(url);
        return;
    }
    pendingURLs_.insert(pendingURLs_.end(), urls.begin(), urls.end());
}

// ---------------------------------------------------------------------------
// Actions and intents
// ---------------------------------------------------------------------------

void AppDelegate::addActions() {
    // Not wrapped in whenLaunched: confirmQuit handles a process that is still launching itself,
    // and a queued quit would first let the windows open.
    app_->add_action("quit", [this] { confirmQuit(); });
    app_->add_action("new-window", [this] { whenLaunched([this] { openWindow(std::nullopt, false); }); });
    app_->add_action("new-private-window", [this] { whenLaunched([this] { openWindow(std::nullopt, true); }); });
    app_->add_action("show-settings", [this] { whenLaunched([this] { showSettingsWindow(std::nullopt); }); });
    // The intents again, for callers of application actions (errors go unreported there).
    app_->add_action_with_parameter("open-address", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        openAddressIntent(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
    });
    app_->add_action_with_parameter("search-web", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        searchWebIntent(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
    });
}

void AppDelegate::addTestProbe() {
    // End-to-end tests pause a download this way while the downloads list has no view yet.
    const char* probe = std::getenv("QRN_E2E_PROBE");
    // The action exists only when the variable is exactly 1, so a normal run does not expose it.
    if (!probe || std::string_view(probe) != "1") return;
    app_->add_action("e2e-pause-download", [this] {
        if (!environment_) return;
        DownloadManager& downloads = environment_->downloads();
        for (const auto& item : downloads.items()) {
            // Pauses the first running download in list order and stops there; the others go on.
            if (item->is(DownloadItem::State::Kind::inProgress)) {
                downloads.pause(item);
                return;
            }
        }
    });
}

// Without a session bus there is no connection and the intents are simply not offered.
// GApplication derives the object path from the application ID: io.quarn.Browser gives
// /io/quarn/Browser.
void AppDelegate::registerIntents() {
    auto connection = app_->get_dbus_connection();
    if (!connection) return;
    intents_ = std::make_unique<IntentService>(
        connection->gobj(), app_->get_dbus_object_path(),
        IntentService::Handlers{
            .openAddress = [this](const std::string& address) { return openAddressIntent(address); },
            .searchWeb = [this](const std::string& query) { return searchWebIntent(query); },
            .newPrivateWindow = [this] { newPrivateWindowIntent(); },
        });
}

// Returns nothing on success and a message for the caller on failure. Unlike the window actions it
// is not queued: a call before launching has finished gets the invalid address message and has to
// be repeated.
std::optional<std::string> AppDelegate::openAddressIntent(const std::string& address) {
    if (!environment_ || !didFinishLaunching_ || isTestHost_) return intentErrorMessage(IntentError::invalidAddress);
    auto url = intents::openAddressURL(address, environment_->settings());
    if (!url) return intentErrorMessage(url.error());
    environment_->openURL(*url);
    activateApplication();
    return std::nullopt;
}

// Follows the same steps as openAddressIntent, but the address is built from the query and the
// current settings.
std::optional<std::string> AppDelegate::searchWebIntent(const std::string& query) {
    if (!environment_ || !didFinishLaunching_ || isTestHost_) return intentErrorMessage(IntentError::invalidAddress);
    auto url = intents::searchWebURL(query, environment_->settings());
    if (!url) return intentErrorMessage(url.error());
    environment_->openURL(*url);
    activateApplication();
    return std::nullopt;
}

void AppDelegate::newPrivateWindowIntent() {
    // A test host opens no window.
    if (!environment_ || !didFinishLaunching_ || isTestHost_) return;
    environment_->openWindow(std::nullopt, true, std::nullopt, std::nullopt);
    activateApplication();
}

// ---------------------------------------------------------------------------
// Windows and the main menu
// ---------------------------------------------------------------------------

void AppDelegate::windowMade(BrowserWindowController& controller) {
    // Joining the application emits window-added, which starts the activity tracking and, with
    // Cairo drawing, the frame pool's watch. It also puts the window in the list that
    // passkeyAnchorWindow searches.
    app_->add_window(controller.window());
    controller.signalActiveChanged.connect([this] { frontWindowChanged_.emit(); });
    // Menu shortcuts reach the menu before the page.
    if (mainMenu_) mainMenu_->attachShortcuts(controller.window());
}

// Made once; later changes of the shortcuts go through rebuild on the same object, because each
// window had its shortcuts attached from it.
void AppDelegate::installMainMenu() {
    if (!mainMenu_) mainMenu_ = std::make_unique<MainMenu>(*app_.get(), *this);
}

void AppDelegate::scheduleMenuRebuild() {
    // After the settings change that announced it is complete.
    std::weak_ptr<AppDelegate*> weak = alive_;
    Glib::signal_idle().connect_once([weak] {
        if (auto self = weak.lock())
            if ((*self)->mainMenu_) (*self)->mainMenu_->rebuild();
    });
}

// Null while launching and when no browser window is open; the menu has to cope with both.
std::shared_ptr<BrowserWindowState> AppDelegate::frontWindow() const {
    if (!environment_) return nullptr;
    auto front = environment_->frontWindowState();
    return front ? front->windowState() : nullptr;
}

// Before the environment exists the menu sees default settings rather than an error.
AppSettings AppDelegate::settings() const { return environment_ ? environment_->settings() : AppSettings{}; }

std::vector<Profile> AppDelegate::profiles() const {
    return environment_ ? environment_->profiles() : std::vector<Profile>{};
}

void AppDelegate::openWindow(const std::optional<Profile>& profile, bool isPrivate) {
    if (!environment_ || isTestHost_) return;
    environment_->openWindow(profile, isPrivate, std::nullopt, std::nullopt);
}

void AppDelegate::showSettingsWindow(std::optional<SettingsSection> section) {
    if (!environment_) return;
    // Set before the window is made, so a new window opens on the wanted section. An unchanged
    // section is not assigned again.
    if (section && *section != environment_->settingsSection()) environment_->settingsSection = *section;
    // Made on first use and kept, so later calls present the same window. Adding it to the
    // application lets its focus count as the application being active.
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<SettingsWindow>(*environment_, std::make_shared<DesktopFileLauncher>());
        app_->add_window(*settingsWindow_);
    }
    settingsWindow_->present();
}

void AppDelegate::showAboutWindow() {
    auto* about = new Gtk::AboutDialog();
    about->set_program_name("Quarn Browser");
    about->set_version(QUARN_VERSION);
    about->set_logo_icon_name(kApplicationID);
    about->set_hide_on_close(true);
    if (auto front = environment_ ? environment_->frontWindowState() : nullptr)
        if (auto* controller = dynamic_cast<BrowserWindowController*>(front.get()))
            about->set_transient_for(controller->window());
    // Nothing else owns the dialog, so hiding, which closing also leads to, ends its life.
    // Deleting waits for the idle loop because the dialog is still emitting its signal here.
    about->signal_hide().connect([about] { Glib::signal_idle().connect_once([about] { delete about; }); });
    about->present();
}

Gtk::Window* AppDelegate::passkeyAnchorWindow() const {
    // GTK lists the windows most recently focused first.
    const auto windows = app_->get_windows();
    // Two passes, so that an active window wins wherever it stands in the list; only without one
    // does the first visible window in focus order serve.
    for (Gtk::Window* window : windows)
        if (window->is_active() && window->get_visible()) return window;
    for (Gtk::Window* window : windows)
        if (window->get_visible()) return window;
    return nullptr;
}

void AppDelegate::beep() {
    if (auto display = Gdk::Display::get_default()) display->beep();
}

// ---------------------------------------------------------------------------
// Quit
// ---------------------------------------------------------------------------

void AppDelegate::confirmQuit() {
    // A test host, or a process still launching, quits without asking or saving.
    if (isTestHost_ || !environment_ || !didFinishLaunching_) {
        // What other stores have written is on disk already; so must the answer history be.
        if (environment_) {
            environment_->aiHistory().flush();
            environment_->waitUntilUserScriptsWritten();
            environment_->waitUntilBlockListsWritten();
        }
        app_->quit();
        return;
    }
    // A second request to quit while the question is open brings the same dialog forward.
    if (quitDialog_) {
        quitDialog_->present();
        return;
    }
    const size_t running = environment_->downloads().activeDownloadCount();
    if (running < 1) {
        terminate();
        return;
    }
    const std::string message =
        fillFormat(tr("%d downloads are still in progress"), {formatCount(static_cast<int64_t>(running))});
    // Markup is off, so the translated text is shown literally. Modal, and without stock buttons,
    // since both are added below with their own labels.
    quitDialog_ = std::make_unique<Gtk::MessageDialog>(message, false, Gtk::MessageType::WARNING,
                                                       Gtk::ButtonsType::NONE, true);
    if (auto front = environment_->frontWindowState())
        if (auto* controller = dynamic_cast<BrowserWindowController*>(front.get()))
            quitDialog_->set_transient_for(controller->window());
    // The title is not drawn on a message dialog; it names the window for the desktop.
    quitDialog_->set_title(message);
    quitDialog_->set_secondary_text(tr("Quitting now will stop them."));
    quitDialog_->add_button(tr("Keep Downloading"), Gtk::ResponseType::CANCEL);
    quitDialog_->add_button(tr("Quit"), Gtk::ResponseType::ACCEPT);
    // Pressing Enter keeps the downloads. Closing the dialog gives a response other than ACCEPT,
    // so it also counts as keeping them.
    quitDialog_->set_default_response(Gtk::ResponseType::CANCEL);
    quitDialog_->set_hide_on_close(true);
    std::weak_ptr<AppDelegate*> weak = alive_;
    quitDialog_->signal_response().connect([weak](int response) {
        auto self = weak.lock();
        if (!self) return;
        AppDelegate& delegate = **self;
        delegate.quitDialog_->hide();
        // Moving the pointer out clears quitDialog_ at once, so the next quit asks anew, while the
        // dialog itself lives until its response signal has returned. It becomes a shared_ptr
        // because the slot must be copyable.
        Glib::signal_idle().connect_once(
            [dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(delegate.quitDialog_))] {});
        if (response == Gtk::ResponseType::ACCEPT) delegate.terminate();
    });
    app_->add_window(*quitDialog_);
    quitDialog_->present();
}

void AppDelegate::terminate() {
    // Saved while the windows are still open; once they close, there would be nothing left to
    // record.
    environment_->saveSession();
    // The environment is never destroyed: writes still queued must land now.
    environment_->aiHistory().flush();
    environment_->waitUntilUserScriptsWritten();
    environment_->waitUntilBlockListsWritten();
    // Must be set before the first window closes, since closing is what makes windows and focus
    // changes react.
    environment_->isTerminating = true;
    // Windows close without asking and without telling the environment.
    const auto open = environment_->windows();
    // Walks a copy of the list, as closing a window may change the environment's own.
    for (const auto& window : open) window->close();
    if (settingsWindow_) settingsWindow_->hide();
    environment_->waitUntilFlowWritten();
    // Closing the windows wrote their pending canvas edits; let the files land.
    environment_->waitUntilCanvasWritten();
    // Gives back the hold taken in handleStartup; quit then ends the main loop and run returns.
    app_->release();
    app_->quit();
}

}  // namespace quarn
