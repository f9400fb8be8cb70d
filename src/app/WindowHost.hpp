#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quarn {

class EnvironmentWindow;
class ProfileContext;

// Makes browser windows for the application environment: the GTK windows of
// the application, fakes in tests. Main thread only.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // A new window over `context`, placed at the saved `frame` text when one
    // is given; not shown yet and without tabs.
    virtual std::shared_ptr<EnvironmentWindow> makeWindow(std::shared_ptr<ProfileContext> context,
                                                          const std::optional<std::string>& frame) = 0;
};

}  // namespace quarn
