#pragma once

#include "base/Url.hpp"
#include "windows/UserScript.hpp"
#include "windows/WindowSnapshot.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;
class ProfileContext;

// One open browser window as the application environment sees it: its window
// state and the controller that shows it. The environment owns the windows
// while they are open; a window tells the environment when it has closed
// (AppEnvironment::windowDidClose). Main thread only.
class EnvironmentWindow {
public:
    virtual ~EnvironmentWindow() = default;

    // The profile context the window's tabs use (private or not).
    virtual std::shared_ptr<ProfileContext> context() const = 0;
    // The window's model, when the window has one (fakes need not).
    virtual std::shared_ptr<BrowserWindowState> windowState() const { return nullptr; }

    // The window as the session stores it: every tab of every workspace.
    virtual WindowSnapshot makeSnapshot() const = 0;
    // Restores groups, sidebar, tabs (without web views), active workspace and selection.
    virtual void restore(const WindowSnapshot& snapshot) = 0;

    virtual size_t tabCount() const = 0;
    // Opens one new selected tab; without an address it opens empty.
    virtual void openTab(const std::optional<Url>& url) = 0;

    // Shows the window in front as the key window.
    virtual void show() = 0;
    // Whether the window is the one that has the keyboard focus.
    virtual bool isKey() const = 0;
    // Closes the window as the user would: with many tabs open it may ask
    // first, and stay open.
    virtual void close() = 0;
    // Closes the window now: an open question is dismissed, nothing is asked.
    virtual void closeWithoutAsking() = 0;
    // Shows a short message in the window.
    virtual void showToast(const std::string& message) = 0;

    // Unloads the background tabs last active longer ago than `idle`; never
    // the selected tab, its split partner or a pinned tab.
    virtual void suspendBackgroundTabs(std::chrono::seconds idle) = 0;
    // Sets (or, with none, clears) the custom user agent of every live web view.
    virtual void setCustomUserAgent(const std::optional<std::string>& userAgent) = 0;
    // Replaces what is installed in every live web view (the page bridge
    // included) with these scripts, run only when `scriptsEnabled`.
    virtual void installUserScripts(const std::vector<UserScript>& scripts, bool scriptsEnabled) = 0;
};

}  // namespace quarn
