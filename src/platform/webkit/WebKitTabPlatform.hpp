#pragma once

#include "tabs/ExternalAppLauncher.hpp"
#include "tabs/PageDialogs.hpp"
#include "tabs/TabPlatform.hpp"

#include <memory>

namespace quarn {

// Tabs over WebKitGTK: each web view is a WebKitWebPage made from a
// WebKitPageConfiguration over its profile's network session.
class WebKitTabPlatform final : public TabPlatform {
public:
    explicit WebKitTabPlatform(Scheduler& scheduler);

    Scheduler& scheduler() override { return scheduler_; }
    PageDialogs* pageDialogs() override { return dialogs.get(); }
    ExternalAppLauncher* externalApps() override { return applications.get(); }
    std::shared_ptr<WebPageConfiguration> makeConfiguration(const ProfileContext& profile,
                                                            EngineEnvironment& environment) override;
    std::shared_ptr<WebPage> makePage(WebPageConfiguration& configuration) override;
    std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const override;
    void loadIcon(const Url& iconURL, std::string_view host,
                  std::function<void(std::shared_ptr<const Image>)> done) override;

    // GTK dialogs and the desktop's applications; tests may put others in.
    std::shared_ptr<PageDialogs> dialogs;
    std::shared_ptr<ExternalAppLauncher> applications;
    // False: web views never composite on the GPU (a machine without one).
    bool webHardwareAcceleration = true;

private:
    Scheduler& scheduler_;
};

}  // namespace quarn
