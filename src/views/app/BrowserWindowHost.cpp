/*
 * Makes a window in two steps: a state over the given profile context, then the controller built
 * around it. connect has to come first, or makeWindow throws; the windowMade hook may be left
 * empty.
 */
#include "views/app/BrowserWindowHost.hpp"

#include "views/app/BrowserWindowController.hpp"
#include "windows/BrowserWindowState.hpp"

#include <stdexcept>

namespace quarn {

std::shared_ptr<EnvironmentWindow> BrowserWindowHost::makeWindow(std::shared_ptr<ProfileContext> context,
                                                                 const std::optional<std::string>& frame) {
    if (!environment_ || !windowEnvironment_) throw std::logic_error("browser windows made before the environment");
    auto state = BrowserWindowState::create(*windowEnvironment_, std::move(context));
    auto controller = BrowserWindowController::create(*environment_, std::move(state), frame);
    if (windowMade) windowMade(*controller);
    return controller;
}

}  // namespace quarn
