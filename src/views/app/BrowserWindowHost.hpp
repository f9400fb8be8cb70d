#pragma once

#include "app/WindowHost.hpp"

#include <functional>

namespace quarn {

class AppEnvironment;
class BrowserWindowController;
class WindowEnvironment;

// Makes the environment's browser windows: a window state over the profile
// context and the controller that shows it.
class BrowserWindowHost : public WindowHost {
public:
    // Both must outlive every window; set before the first window is made.
    void connect(AppEnvironment& environment, WindowEnvironment& windowEnvironment) {
        environment_ = &environment;
        windowEnvironment_ = &windowEnvironment;
    }

    // Told of every window made, before it is filled or shown.
    std::function<void(BrowserWindowController&)> windowMade;

    std::shared_ptr<EnvironmentWindow> makeWindow(std::shared_ptr<ProfileContext> context,
                                                  const std::optional<std::string>& frame) override;

private:
    AppEnvironment* environment_ = nullptr;
    WindowEnvironment* windowEnvironment_ = nullptr;
};

}  // namespace quarn
