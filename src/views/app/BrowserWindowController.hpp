#pragma once

#include "app/EnvironmentWindow.hpp"
#include "tabs/UserScriptInstallation.hpp"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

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
class BrowserRootView;
class BrowserWindow;
class BrowserWindowState;
class GtkWindowHandle;

// One browser window on screen: owns the window state and the GTK window,
// sizes and styles the window, restores and reports its frame, asks before a
// window with many open pages closes, and tears the tabs down when it closes.
// Its content is the window's root view. Main thread only; the environment's window
// list owns it while it is open.
class BrowserWindowController : public EnvironmentWindow,
                                public std::enable_shared_from_this<BrowserWindowController> {
public:
    // More addressed tabs than this ask before the window closes.
    static constexpr size_t kQuietCloseTabLimit = 3;
    // How long one turn of the main loop may spend bringing new user scripts to
    // background tabs; a tab at least. One tab may take a few milliseconds on a
    // busy machine, so the budget is small.
    static constexpr std::chrono::microseconds kScriptRolloutSlice{1000};

    static std::shared_ptr<BrowserWindowController> create(AppEnvironment& environment,
                                                           std::shared_ptr<BrowserWindowState> state,
                                                           const std::optional<std::string>& frame);
    ~BrowserWindowController() override;

    BrowserWindowController(const BrowserWindowController&) = delete;
    BrowserWindowController& operator=(const BrowserWindowController&) = delete;

    const std::shared_ptr<BrowserWindowState>& state() const { return state_; }
    BrowserWindow& window() { return *window_; }
    // Null once the window has closed.
    BrowserRootView* rootView() { return rootView_; }
    // The window's frame text: its size and whether it is maximized.
    std::string frameText() const;

    // Emitted when the window gains or loses the keyboard focus.
    sigc::signal<void()> signalActiveChanged;

    // EnvironmentWindow
    std::shared_ptr<ProfileContext> context() const override;
    std::shared_ptr<BrowserWindowState> windowState() const override { return state_; }
    WindowSnapshot makeSnapshot() const override;
    void restore(const WindowSnapshot& snapshot) override;
    size_t tabCount() const override;
    void openTab(const std::optional<Url>& url) override;
    void show() override;
    bool isKey() const override;
    void close() override;
    void closeWithoutAsking() override;
    void showToast(const std::string& message) override;
    void suspendBackgroundTabs(std::chrono::seconds idle) override;
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override;
    void installUserScripts(const std::vector<UserScript>& scripts, bool scriptsEnabled) override;

private:
    BrowserWindowController(AppEnvironment& environment, std::shared_ptr<BrowserWindowState> state);
    void build(const std::optional<std::string>& frame);
    bool handleCloseRequest();
    bool needsCloseConfirmation() const;
    void askBeforeClosing(size_t addressedTabs);
    void finishClosing();
    void followSelectedTab();
    void scheduleFrameSave();

    AppEnvironment& environment_;
    std::shared_ptr<BrowserWindowState> state_;
    std::unique_ptr<BrowserWindow> window_;
    BrowserRootView* rootView_ = nullptr;  // owned by the window
    std::shared_ptr<GtkWindowHandle> handle_;
    std::unique_ptr<Gtk::MessageDialog> closeDialog_;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> tabConnections_;
    UserScriptRollout scriptRollout_;
    sigc::connection scriptRolloutIdle_;
    bool closeConfirmed_ = false;
    bool closed_ = false;
};

}  // namespace quarn
