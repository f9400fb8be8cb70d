#pragma once

#include "app/MainMenuHost.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quarn::test {

// The application as the main menu sees it: a front window the test sets,
// the settings and profiles it builds from, and a record of what it was asked.
class FakeMainMenuHost : public MainMenuHost {
public:
    struct OpenedWindow {
        std::optional<Profile> profile;
        bool isPrivate = false;
    };

    std::shared_ptr<BrowserWindowState> front;
    sigc::signal<void()> frontChanged;
    AppSettings currentSettings;
    std::vector<Profile> profileList;

    std::vector<OpenedWindow> openedWindows;
    int settingsShown = 0;
    int aboutShown = 0;
    int quits = 0;
    int beeps = 0;

    // Makes `window` the front window and says so.
    void setFront(std::shared_ptr<BrowserWindowState> window) {
        front = std::move(window);
        frontChanged.emit();
    }

    std::shared_ptr<BrowserWindowState> frontWindow() const override { return front; }
    sigc::signal<void()>& signalFrontWindowChanged() override { return frontChanged; }
    AppSettings settings() const override { return currentSettings; }
    std::vector<Profile> profiles() const override { return profileList; }
    void openWindow(const std::optional<Profile>& profile, bool isPrivate) override {
        openedWindows.push_back({profile, isPrivate});
    }
    void showSettingsWindow() override { ++settingsShown; }
    void showAboutWindow() override { ++aboutShown; }
    void quit() override { ++quits; }
    void beep() override { ++beeps; }
};

}  // namespace quarn::test
