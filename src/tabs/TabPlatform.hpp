#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

class EngineEnvironment;
class ExternalAppLauncher;
class Image;
class PageDialogs;
class ProfileContext;
class Scheduler;
class Url;
class WebPage;
class WebPageConfiguration;

// What tabs need of the platform: the main loop, the web engine's views and
// the cached site icons. One per process, outliving every tab.
class TabPlatform {
public:
    virtual ~TabPlatform() = default;

    virtual Scheduler& scheduler() = 0;

    // The dialogs pages raise, and the desktop's applications for other
    // schemes; nothing where the platform has none.
    virtual PageDialogs* pageDialogs() { return nullptr; }
    virtual ExternalAppLauncher* externalApps() { return nullptr; }

    // A new configuration for a web view of `profile` with the current settings.
    virtual std::shared_ptr<WebPageConfiguration> makeConfiguration(const ProfileContext& profile,
                                                                    EngineEnvironment& environment) = 0;
    // A new web view, 1024 by 768 logical pixels until it is laid out.
    virtual std::shared_ptr<WebPage> makePage(WebPageConfiguration& configuration) = 0;

    // The site icon cached for a host (any case), or nothing.
    virtual std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const = 0;
    // Fetches the icon at `iconURL` for the page host `host` through the shared
    // favicon loader; `done` gets the icon or nothing, on the main thread.
    virtual void loadIcon(const Url& iconURL, std::string_view host,
                          std::function<void(std::shared_ptr<const Image>)> done) = 0;
};

}  // namespace quarn
