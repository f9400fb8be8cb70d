#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quarn {

class EngineEnvironment;
class Image;
class ProfileContext;
class Scheduler;
class WebPage;
class WebPageConfiguration;

// What tabs need of the platform: the main loop, the web engine's views and
// the cached site icons. One per process, outliving every tab.
class TabPlatform {
public:
    virtual ~TabPlatform() = default;

    virtual Scheduler& scheduler() = 0;

    // A new configuration for a web view of `profile` with the current settings.
    virtual std::shared_ptr<WebPageConfiguration> makeConfiguration(const ProfileContext& profile,
                                                                    EngineEnvironment& environment) = 0;
    // A new web view, 1024 by 768 logical pixels until it is laid out.
    virtual std::shared_ptr<WebPage> makePage(WebPageConfiguration& configuration) = 0;

    // The site icon cached for a host (any case), or nothing.
    virtual std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const = 0;
};

}  // namespace quarn
