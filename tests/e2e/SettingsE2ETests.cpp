// The settings window opened at launch by the QRNShowSettings override of the
// real quarn binary: only an exact section name opens it.
#include "app/AppSettings.hpp"
#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kLaunchTimeout = 30s;

class SettingsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    }

    // Launches with the override and waits until launching has finished: the
    // launch-time file is written on the first turn of the main loop after
    // the override was read, and the round trip makes sure the windows made
    // by then have reached the X server.
    void launchShowing(const std::string& section) {
        app = std::make_unique<QuarnProcess>(QUARN_BINARY);
        // A still start page: its moving background would hold back the idle
        // turn of the main loop that writes the launch-time file.
        quarn::AppSettings settings;
        settings.ambientMotionEnabled = false;
        writeText(app->dataDir() / "settings.json", settings.toJson().dump());
        app->launch({"-QRNShowSettings", section, "-QRNPerfLog", "YES"});
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(app->dataDir() / "perf-launch.json"); },
                              kLaunchTimeout))
            << "launching never finished";
        ASSERT_TRUE(app->roundTrip());
    }

    bool settingsShown() {
        return waitUntil([&] { return app->windowNamed("Settings").has_value(); }, kLaunchTimeout);
    }

    std::unique_ptr<QuarnProcess> app;
};

}  // namespace

TEST_F(SettingsE2E, AnExactSectionNameOpensTheWindow) {
    launchShowing("scripts");
    EXPECT_TRUE(settingsShown());
}

TEST_F(SettingsE2E, OtherNamesOpenNothing) {
    // A different letter case, a title rather than a section name, and nothing at all.
    for (const std::string name : {"Scripts", "keyboard", ""}) {
        SCOPED_TRACE("\"" + name + "\"");
        launchShowing(name);
        EXPECT_FALSE(app->madeWindowNamed("Settings"));
        app.reset();
    }
}
