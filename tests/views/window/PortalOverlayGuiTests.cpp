// Portal in a real browser window with a WebKit tab on a loopback page: the
// command opens it over the window, with what the services hub reads from a
// real sync mirror, and Escape, Done and the backdrop close it.
#include "account/views/PortalView.hpp"
#include "account/views/SyncStatusLine.hpp"
#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/MainMenu.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/VeruOverlayHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// Fixture that joins a window to a main menu, so that Portal is opened by its key combination as a
// user would. Tests get their window from shownWindow(), which connects it to the menu, and then
// use openPortal() and portalShown().
class PortalOverlayGui : public LiveWindowFixture {
protected:
    PortalOverlayGui() { serve("/page", "<!doctype html><title>Page</title><p>Page</p>"); }
    ~PortalOverlayGui() override { menu.reset(); }

    // One application serves all tests of the process, made on first use. NON_UNIQUE lets it
    // register without claiming its name or handing over to an instance that already runs.
    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        static auto application = [] {
            auto made = Gtk::Application::create("io.quarn.Browser.PortalTests", Gio::Application::Flags::NON_UNIQUE);
            made->register_application();
            return made;
        }();
        return application;
    }
    std::shared_ptr<BrowserWindowController> shownWindow() {
        auto window = openWindow();
        // openPortal() relies on both steps: the host has to know which window is in front, and
        // the shortcuts have to be attached to that window.
        host.setFront(window->state());
        menu->attachShortcuts(window->window());
        return window;
    }
    static VeruOverlayHost& overlayHost(BrowserWindowController& window) { return window.rootView()->overlayHost(); }
    // The portal may be null while the overlay is closed; being mapped is what counts as shown.
    static bool portalShown(BrowserWindowController& window) {
        auto* portal = overlayHost(window).portal();
        return portal && portal->get_mapped();
    }
    bool openPortal(BrowserWindowController& window) {
        return pressKeys(GTK_WINDOW(window.window().gobj()), "ctrl+shift+p") &&
               runMainLoopUntil([&] { return portalShown(window); });
    }

    // The host has to be declared before the menu, because the menu's initialiser is given a
    // reference to it.
    FakeMainMenuHost host;
    std::unique_ptr<MainMenu> menu = std::make_unique<MainMenu>(*sharedApplication(), host);
};

}  // namespace

TEST_F(PortalOverlayGui, TheCommandShowsPortalAndEscapeDoneAndTheBackdropCloseIt) {
    // Another device's tabs, as if pulled; signed out they are not shown.
    const DeviceTabs desk{"DESK", "Desk", "linux", {{"Docs", "https://docs.example/"}}, std::chrono::system_clock::now()};
    // Stored before the window opens, so the empty card list checked below comes from being signed
    // out and not from an empty mirror.
    environment->services().mirror().storeRemote("tabs", "DESK", *syncPayloadEncoder.encode(desk), 10, 1, false, "R1");

    auto window = shownWindow();
    openPage(*window, "/page");
    BrowserWindowState& state = *window->state();

    ASSERT_TRUE(openPortal(*window));
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::portal);
    PortalView* portal = overlayHost(*window).portal();
    ASSERT_NE(portal->emptyState(), nullptr) << "signed out: the sign-in state";
    EXPECT_TRUE(portal->cards().empty());
    EXPECT_EQ(portal->syncButton(), nullptr);
    // Finding it from the window's own widget shows that Portal is a part of this window and not a
    // separate one.
    EXPECT_EQ(findWidgetByName(GTK_WIDGET(window->window().gobj()), "portal"), GTK_WIDGET(portal->gobj()));

    // A change of the synchronised data rebuilds what it shows, in the same view.
    // The old line's end is watched, not its address: a new line may well be
    // allocated where the old one was.
    bool oldLineGone = false;
    // The callback runs when the old line is disposed of and sets the flag through the pointer it
    // was given, so the flag has to live at least that long.
    g_object_weak_ref(G_OBJECT(portal->statusLine()->gobj()),
                      [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &oldLineGone);
    // Raising the revision is the signal for a change; no data has to differ for the rebuild to
    // happen.
    environment->services().libraryRevision = environment->services().libraryRevision.get() + 1;
    ASSERT_TRUE(runMainLoopUntil([&] { return oldLineGone && portal->statusLine() != nullptr; }));
    EXPECT_EQ(overlayHost(*window).portal(), portal);

    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->window().gobj()), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));

    ASSERT_TRUE(openPortal(*window));
    ASSERT_TRUE(clickWidget(GTK_WIDGET(overlayHost(*window).portal()->doneButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));

    ASSERT_TRUE(openPortal(*window));
    auto& backdrop = overlayHost(*window).backdrop();
    // The point lies halfway across the margin left of the panel and at half the height, so it
    // hits the backdrop and not the panel.
    ASSERT_TRUE(clickAt(GTK_WIDGET(backdrop.gobj()), VeruOverlayHost::kPortalPanel.sides / 2.0,
                        backdrop.get_height() / 2.0));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));
}

TEST_F(PortalOverlayGui, APrivateWindowHasNoPortal) {
    auto window = openWindow(true);
    EXPECT_FALSE(window->state()->canPerformCommand(CommandID::showPortal));
    // Performing the command although it is unavailable checks that the state itself declines it,
    // not just the menu.
    window->state()->performCommand(CommandID::showPortal);
    EXPECT_EQ(window->state()->veruOverlay(), VeruOverlay::none);
}
