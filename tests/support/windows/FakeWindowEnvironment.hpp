#pragma once

#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "windows/ClosedWindowTabs.hpp"
#include "base/DebouncedTask.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quarn::test {

// A window on screen that records what the model asked of it.
class FakeWindowHandle : public WindowHandle {
public:
    std::string currentTitle;
    int titleChanges = 0;
    int closeRequests = 0;
    int presents = 0;
    std::vector<std::string> copied;
    std::optional<Point> pointer;

    std::string title() const override { return currentTitle; }
    void setTitle(const std::string& title) override {
        currentTitle = title;
        ++titleChanges;
    }
    void performClose() override { ++closeRequests; }
    void present() override { ++presents; }
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::optional<Point> pointerPosition() const override { return pointer; }
};

// The application as windows see it, on virtual time: tabs with fake web
// views, a session save two seconds after the last request (counted, the way
// the application environment debounces it), and a wall clock that moves
// with the scheduler. Tests list the open windows in `windows`.
class FakeWindowEnvironment : public WindowEnvironment {
public:
    FakeTabPlatform platform;
    FakeEngineEnvironment engine;
    AppSettings currentSettings;
    bool terminating = false;
    int saveRequests = 0;
    int saves = 0;
    DebouncedTask sessionSave{platform.clock};
    std::vector<std::shared_ptr<BrowserWindowState>> windows;
    ClosedWindowTabs closedTabs;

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
};

}  // namespace quarn::test
