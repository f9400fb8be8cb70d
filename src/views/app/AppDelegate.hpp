#pragma once

#include "account/BackendConfiguration.hpp"
#include "app/MainMenuHost.hpp"
#include "app/RendererChoice.hpp"
#include "app/SettingsSection.hpp"
#include "app/UserDefaults.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/X11FramePool.hpp"

#include <gtkmm/application.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class MessageDialog;
class Window;
}

namespace quarn {

class AppEnvironment;
class BootTimeScheduler;
class AppWindowEnvironment;
class BrowserWindowController;
class BrowserWindowHost;
class IntentService;
class MainMenu;
class SettingsWindow;
class WebKitTabPlatform;
class WebKitWebsiteDataStores;

// The application: the one object the desktop talks to about the life of
// the program. On launch it decides whether the process is a test host,
// builds the environment, opens the first windows and applies the launch
// overrides; later it answers activation, addresses handed over by the
// desktop, the system intents and quit. It owns the settings window.
// Main thread only; one per process, living as long as the process.
class AppDelegate : public MainMenuHost {
public:
    static constexpr const char* kApplicationID = "io.quarn.Browser";

    // `launchOverrides`: the -QRNKey value pairs and environment variables.
    // `rendering`: what main chose before GTK started; the web views follow it.
    AppDelegate(UserDefaults::Overrides launchOverrides, RendererChoice rendering);
    ~AppDelegate() override;

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Runs the main loop; the process's exit status.
    int run(int argc, char** argv);

    // None until launching finishes.
    AppEnvironment* environment() const { return environment_.get(); }
    UserDefaults& userDefaults() { return *defaults_; }
    const std::optional<BackendConfiguration>& backendConfiguration() const { return backend_; }

    // Shows the settings window, switching it to `section` first when given.
    void showSettingsWindow(std::optional<SettingsSection> section);
    // Asks before quitting while downloads run; then saves the session and quits.
    void confirmQuit();
    // The addresses the desktop handed over: http, https and file ones are
    // opened now, or after launching when it has not finished.
    void openURLs(const std::vector<std::string>& addresses);

    // The window a passkey sheet is shown over: the application's active
    // window, else the most recently focused visible one (the settings window
    // included); null when no window is shown.
    Gtk::Window* passkeyAnchorWindow() const;

    // MainMenuHost
    std::shared_ptr<BrowserWindowState> frontWindow() const override;
    sigc::signal<void()>& signalFrontWindowChanged() override { return frontWindowChanged_; }
    AppSettings settings() const override;
    std::vector<Profile> profiles() const override;
    void openWindow(const std::optional<Profile>& profile, bool isPrivate) override;
    void showSettingsWindow() override { showSettingsWindow(std::nullopt); }
    void showAboutWindow() override;
    void quit() override { confirmQuit(); }
    void beep() override;

private:
    void handleStartup();
    void startUp();
    void handleActivate();
    void handleReopen();
    int handleLocalOptions(const Glib::RefPtr<Glib::VariantDict>& options);
    void addActions();
    void addTestProbe();
    void registerIntents();
    void windowMade(BrowserWindowController& controller);
    void installMainMenu();
    void scheduleMenuRebuild();
    void openFeatureByName(const std::string& name);
    void measureLaunchTime();
    void terminate();
    // Runs now when launching has finished, else right after it.
    void whenLaunched(std::function<void()> action);
    std::optional<std::string> openAddressIntent(const std::string& address);
    std::optional<std::string> searchWebIntent(const std::string& query);
    void newPrivateWindowIntent();
    void activateApplication();
    // Some window of the application became active or none is any more; the
    // answer is taken a moment later, so that a switch between two windows
    // neither stops nor restarts synchronisation.
    void activeWindowChanged();
    void handleDidBecomeActive();
    void handleDidResignActive();

    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<UserDefaults> defaults_;
    RendererChoice rendering_;
    // Kept for the process: whole-window frames reuse its shared memory.
    std::unique_ptr<X11FramePool> framePool_;
    GlibScheduler scheduler_;
    // The sync schedule's clock: keeps counting while the computer sleeps.
    std::unique_ptr<BootTimeScheduler> syncClock_;
    bool isTestHost_ = false;
    bool didFinishLaunching_ = false;
    std::vector<Url> pendingURLs_;
    std::vector<std::function<void()>> pendingActions_;
    std::optional<BackendConfiguration> backend_;

    // Declared before the environment: they outlive it.
    std::unique_ptr<WebKitWebsiteDataStores> dataStores_;
    std::unique_ptr<WebKitTabPlatform> tabPlatform_;
    std::shared_ptr<BrowserWindowHost> windowHost_;
    std::unique_ptr<AppWindowEnvironment> windowEnvironment_;
    std::unique_ptr<AppEnvironment> environment_;

    std::unique_ptr<MainMenu> mainMenu_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<Gtk::MessageDialog> quitDialog_;
    std::unique_ptr<IntentService> intents_;
    sigc::signal<void()> frontWindowChanged_;
    Task activeCheck_;
    bool isActive_ = false;
    // Delayed work holds this weakly.
    std::shared_ptr<AppDelegate*> alive_;
};

}  // namespace quarn
