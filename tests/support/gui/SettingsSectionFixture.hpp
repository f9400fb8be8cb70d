/*
 * Holds one settings window and the environment behind it for the length of a test. A test calls
 * show() first, which selects the section, creates the window if needed and waits for a frame; the
 * lookups by widget name then search inside that section. Teardown takes the window down before
 * the environment it refers to.
 */
#pragma once

// The settings window shown on one section, over a real environment in a
// scratch root: what the settings sections' window tests stand on.

#include "app/AppEnvironment.hpp"
#include "app/SecretStore.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quarn::test {

// `Section` is the widget class expected for the section passed as `which`; section() casts the
// window's current view to it, so the two must match.
template <class Section>
class SettingsSectionFixture : public ::testing::Test {
public:
    SettingsSectionFixture(const std::string& prefix, SettingsSection which, std::shared_ptr<SecretStore> secrets,
                           std::shared_ptr<ContentRuleStore> contentRules = nullptr)
        : root(prefix), which_(which) {
        // libadwaita has to be initialised before the Adwaita appearance applier and any widget
        // are created.
        adw_init();
        environment = std::make_unique<AppEnvironment>(
            root.path(), std::move(secrets),
            AppEnvironment::Platform{.scheduler = scheduler,
                                     .dataStores = dataStores,
                                     .contentRules = std::move(contentRules),
                                     .downloadPrompts = std::make_shared<FakeDownloadPrompts>(),
                                     .fileLauncher = fileLauncher,
                                     .appearance = std::make_shared<AdwAppearanceApplier>(),
                                     .windows = host});
    }
    // The window holds on to the environment, so it goes first. Work it leaves in the main loop is
    // run while the environment still exists.
    ~SettingsSectionFixture() override {
        window.reset();
        EXPECT_TRUE(runPendingWork());
        environment.reset();
    }

    // The window on this fixture's section, made the first time.
    Section& show() {
        // Set before the window is made, so that a new window already finds the wanted section,
        // and set again on later calls to bring an open window back to it.
        environment->settingsSection = which_;
        if (!window) window = std::make_unique<SettingsWindow>(*environment, fileLauncher);
        window->present();
        EXPECT_TRUE(waitForFrame(*window));
        return section();
    }
    // The section made anew.
    void reopen() {
        // Going by way of the general section makes the window leave this one, and show() then
        // returns to it. References taken from the old section must be fetched again.
        environment->settingsSection = SettingsSection::general;
        show();
    }
    Section& section() { return *dynamic_cast<Section*>(window->view().sectionView()); }
    // Searches only below the section, not the whole window; null when no widget has the name.
    Gtk::Widget* find(const std::string& name) {
        auto* widget = findWidgetByName(GTK_WIDGET(section().gobj()), name);
        return widget ? Glib::wrap(widget) : nullptr;
    }
    template <class T = Gtk::Widget>
    T& control(const std::string& name) {
        auto* widget = find(name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(widget);
    }

    // Declared ahead of `dataStores`, whose initialiser reads its path.
    ScratchFolder root;
    GlibScheduler scheduler;
    WebKitWebsiteDataStores dataStores{root.path()};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    // Shared by the environment and the window, so one fake receives the launches of both.
    std::shared_ptr<FakeFileLauncher> fileLauncher = std::make_shared<FakeFileLauncher>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<SettingsWindow> window;

private:
    SettingsSection which_;
};

}  // namespace quarn::test
