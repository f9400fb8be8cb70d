#pragma once

#include "tabs/TabPlatform.hpp"

namespace quarn {

// Tabs over WebKitGTK: each web view is a WebKitWebPage made from a
// WebKitPageConfiguration over its profile's network session.
class WebKitTabPlatform final : public TabPlatform {
public:
    explicit WebKitTabPlatform(Scheduler& scheduler) : scheduler_(scheduler) {}

    Scheduler& scheduler() override { return scheduler_; }
    std::shared_ptr<WebPageConfiguration> makeConfiguration(const ProfileContext& profile,
                                                            EngineEnvironment& environment) override;
    std::shared_ptr<WebPage> makePage(WebPageConfiguration& configuration) override;
    std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const override;
    void loadIcon(const Url& iconURL, std::string_view host,
                  std::function<void(std::shared_ptr<const Image>)> done) override;

private:
    Scheduler& scheduler_;
};

}  // namespace quarn
