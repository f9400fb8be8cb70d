#pragma once

// The application environment the window benchmarks open: a scratch root,
// WebKit tabs and data stores, the window host, and the window environment
// connected to it, as the application makes them.

#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "views/app/BrowserWindowHost.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quarn::bench {

struct BenchEnvironment {
    // `secrets`: the environment's secret store (an empty one in memory when null);
    // `adjust`: what a benchmark needs beyond the plain platform (a backend, account
    // secrets); `prepare`: files written into the root before the environment opens
    // it (a filled profile).
    explicit BenchEnvironment(const std::string& prefix, std::shared_ptr<SecretStore> secrets = nullptr,
                              const std::function<void(AppEnvironment::Platform&)>& adjust = {},
                              const std::function<void(const std::filesystem::path&)>& prepare = {})
        : root(prefix) {
        AppEnvironment::Platform platform{.scheduler = scheduler,
                                          .dataStores = dataStores,
                                          .contentRules = nullptr,
                                          .downloadPrompts = std::make_shared<test::FakeDownloadPrompts>(),
                                          .fileLauncher = std::make_shared<test::FakeFileLauncher>(),
                                          .appearance = nullptr,
                                          .windows = host};
        if (adjust) adjust(platform);
        if (prepare) prepare(root.path());
        if (!secrets) secrets = std::make_shared<InMemorySecretStore>();
        environment = std::make_unique<AppEnvironment>(root.path(), std::move(secrets), std::move(platform));
        windowEnvironment = std::make_unique<AppWindowEnvironment>(*environment, tabs);
        host->connect(*environment, *windowEnvironment);
    }

    test::ScratchFolder root;
    GlibScheduler scheduler;
    WebKitTabPlatform tabs{scheduler};
    WebKitWebsiteDataStores dataStores{root.path()};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<AppWindowEnvironment> windowEnvironment;
};

}  // namespace quarn::bench
