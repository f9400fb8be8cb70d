/*
 * Runs real GTK browser windows over fake tabs and fake website data to check how they are sized,
 * when they ask before closing and when they leave the environment's list. The fixture's open()
 * goes through env.openWindow(), and the tests then call close() and answer the confirmation
 * dialog, which they look up among GTK's toplevel windows. A close may finish at once or wait for
 * that answer, so tests that expect a question run the main loop until it shows. Settings, the
 * number of addressed tabs and env.isTerminating decide which way a close goes.
 */
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileStore.hpp"
#include "base/Url.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// The environment with real windows over fake tabs and fake website data.
class BrowserWindowGui : public ::testing::Test {
protected:
    // The host is handed to env's constructor, so it can be connected back to env only here, once
    // both exist.
    BrowserWindowGui() {
        host->connect(env, windowEnvironment);
    }
    ~BrowserWindowGui() override {
        // With this flag set, close() asks nothing, so a test that leaves many tabs open cannot
        // stall the teardown on a dialog. The closed windows also stay listed, so the loop does
        // not shrink the list it walks.
        env.isTerminating = true;
        for (const auto& window : env.windows()) window->close();
        EXPECT_TRUE(test::runPendingWork());  // what closing set off, before the environment goes
    }

    // The result is null when the environment returns no window or one of another type, which is
    // why several tests assert it first.
    std::shared_ptr<BrowserWindowController> open(const std::optional<WindowSnapshot>& snapshot = std::nullopt,
                                                  bool isPrivate = false) {
        auto window = env.openWindow(std::nullopt, isPrivate, snapshot, std::nullopt);
        return std::dynamic_pointer_cast<BrowserWindowController>(window);
    }

    // Gives each tab an address of its own, since tabs without one do not count towards the
    // question.
    static void addAddressedTabs(BrowserWindowState& state, int count) {
        for (int i = 0; i < count; ++i)
            state.openTab(Url::parse("https://site" + std::to_string(i) + ".test/"), false, nullptr, nullptr);
    }

    // The visible message dialog whose title starts with `prefix`.
    static Gtk::MessageDialog* dialogTitled(const std::string& prefix) {
        // Searches all toplevels of the process, as the tests hold no pointer to the dialog.
        // Hidden dialogs are passed over.
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
            auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
            if (dialog && dialog->get_visible() && std::string(dialog->get_title()).starts_with(prefix)) return dialog;
        }
        return nullptr;
    }

    // The order matters: env is built from the folder, clock, data stores and host, and
    // windowEnvironment from env and tabs. Members are destroyed in reverse, so each one goes
    // before what it was built from.
    test::ScratchFolder root;
    test::FakeTabPlatform tabs;
    test::FakeWebsiteDataStores dataStores{tabs.clock};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    AppEnvironment env{root.path(), std::make_shared<InMemorySecretStore>(),
                       AppEnvironment::Platform{tabs.clock, dataStores, nullptr,
                                                std::make_shared<test::FakeDownloadPrompts>(),
                                                std::make_shared<test::FakeFileLauncher>(), nullptr, host}};
    AppWindowEnvironment windowEnvironment{env, tabs};
};

}  // namespace

TEST_F(BrowserWindowGui, SizesTheWindowAndKeepsItsFrameText) {
    auto plain = open();
    ASSERT_TRUE(plain);
    int width = 0, height = 0;
    plain->window().get_default_size(width, height);
    EXPECT_EQ(width, 1320);
    EXPECT_EQ(height, 860);
    plain->window().get_size_request(width, height);
    EXPECT_EQ(width, 620);
    EXPECT_EQ(height, 420);
    EXPECT_EQ(plain->makeSnapshot().frame, "1320 860");

    WindowSnapshot saved;
    // The text is width, space, height: this one asks for 900 by 700.
    saved.frame = "900 700";
    auto restored = open(saved);
    EXPECT_EQ(restored->frameText(), "900 700");
    // Another platform's frame text is ignored.
    saved.frame = "{{0, 0}, {800, 600}}";
    EXPECT_EQ(open(saved)->frameText(), "1320 860");
}

TEST_F(BrowserWindowGui, PrivateWindowsSayItInTheirTitle) {
    auto window = open(std::nullopt, true);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->window().has_css_class("private"));
    EXPECT_TRUE(std::string(window->window().get_title()).ends_with("— Private"));
}

TEST_F(BrowserWindowGui, ThreeAddressedTabsCloseWithoutAskingAndTheEnvironmentHearsFirst) {
    auto window = open();
    auto state = window->state();
    addAddressedTabs(*state, 3);
    state->openTab(std::nullopt, false, nullptr, nullptr);  // empty tabs do not count
    // This pointer keeps the tab alive after the window has dropped it, so its host can still be
    // examined at the end.
    auto tab = state->tabs().back();

    // The environment is told while the tabs still have their window.
    bool tabsHostedWhenTold = false;
    // The signal fires while close() is running, so looking at the tab's host here shows the
    // order: the list changes first, the tabs lose their window afterwards.
    env.windows.signalChanged().connect([&](const auto&) { tabsHostedWhenTold = tab->host.lock() != nullptr; });
    window->close();
    EXPECT_EQ(dialogTitled("Close this window"), nullptr);
    EXPECT_TRUE(env.windows().empty());
    EXPECT_TRUE(tabsHostedWhenTold);
    EXPECT_TRUE(state->tabs().empty());
    EXPECT_EQ(tab->host.lock(), nullptr);
}

TEST_F(BrowserWindowGui, ManyAddressedTabsAskFirst) {
    auto window = open();
    auto state = window->state();
    // Four addressed tabs are enough to ask, where three were not. The window also opened with an
    // empty tab of its own, so the question says 4 while the state holds 5.
    addAddressedTabs(*state, 4);

    window->close();
    Gtk::MessageDialog* dialog = nullptr;
    // The predicate stores what it finds, so the dialog that ended the wait is the one answered
    // below.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (dialog = dialogTitled("Close this window and its 4 tabs?")); }, 5s));
    dialog->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(env.windows().size(), 1u);
    EXPECT_EQ(state->tabs().size(), 5u);

    window->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (dialog = dialogTitled("Close this window")); }, 5s));
    dialog->response(Gtk::ResponseType::ACCEPT);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return env.windows().empty(); }, 5s));
    EXPECT_TRUE(state->tabs().empty());
}

// A window that asked before closing could otherwise stay open and go on
// writing into the deleted profile's folder.
TEST_F(BrowserWindowGui, DeletingItsProfileClosesAWindowThatIsAsking) {
    Profile work = env.addProfile("Work", 1);
    auto window = std::dynamic_pointer_cast<BrowserWindowController>(env.openWindow(work, false, std::nullopt, std::nullopt));
    ASSERT_TRUE(window);
    auto state = window->state();
    addAddressedTabs(*state, 4);
    window->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dialogTitled("Close this window and its 4 tabs?") != nullptr; }, 5s));

    // The call must not wait for the open question: window, tabs, dialog and folder are checked
    // right after it, with no main loop run in between.
    env.deleteProfile(work.id);
    EXPECT_TRUE(env.windows().empty());
    EXPECT_TRUE(state->tabs().empty());
    EXPECT_EQ(dialogTitled("Close this window"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(env.profileStore().folder(work.id)));
}

TEST_F(BrowserWindowGui, WhileQuittingWindowsCloseQuietlyAndStayListed) {
    auto window = open();
    auto state = window->state();
    addAddressedTabs(*state, 5);
    env.isTerminating = true;
    window->close();
    EXPECT_EQ(dialogTitled("Close this window"), nullptr);
    EXPECT_EQ(env.windows().size(), 1u);
    EXPECT_TRUE(state->tabs().empty());
}

TEST_F(BrowserWindowGui, ConfirmationCanBeTurnedOff) {
    // This is a copy; changing it has no effect until setSettings() hands it back.
    AppSettings settings = env.settings();
    settings.confirmBeforeClosingManyTabs = false;
    env.setSettings(settings);
    auto window = open();
    addAddressedTabs(*window->state(), 6);
    window->close();
    EXPECT_EQ(dialogTitled("Close this window"), nullptr);
    EXPECT_TRUE(env.windows().empty());
}
