#pragma once

#include "app/AppSettings.hpp"
#include "app/Profile.hpp"

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <vector>

namespace quarn {

class BrowserWindowState;

// What the main menu and the window shortcuts need of the application: the
// front window, the few application-level actions and what the menu is built
// from. The application implements it; tests use a fake. Main thread only.
class MainMenuHost {
public:
    virtual ~MainMenuHost() = default;

    // The state of the front browser window (the key window, else the newest), or null.
    virtual std::shared_ptr<BrowserWindowState> frontWindow() const = 0;
    // Emitted when another window becomes the front window, or the last one closes.
    virtual sigc::signal<void()>& signalFrontWindowChanged() = 0;

    // The current settings (the shortcut overrides are read from them).
    virtual AppSettings settings() const = 0;
    // The stored profiles in their order.
    virtual std::vector<Profile> profiles() const = 0;

    // A new window of `profile` (none: the default profile), optionally private.
    virtual void openWindow(const std::optional<Profile>& profile, bool isPrivate) = 0;
    // Shows the settings window without changing its section.
    virtual void showSettingsWindow() = 0;
    virtual void showAboutWindow() = 0;
    // Quits the application (through the quit confirmation when downloads run).
    virtual void quit() = 0;
    // The system alert sound, for a command that cannot run.
    virtual void beep() = 0;
};

}  // namespace quarn
