// The Flow trail as real WebKit tabs in a real window fill it while the user
// types, clicks and presses keys (through the X server).
#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "flow/FlowStore.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "views/app/MainMenu.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/AddressBar.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/ToolbarView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// A page that is one link from edge to edge, so that a click in the middle of
// the view follows it.
std::string linkPage(const std::string& title, const std::string& target, const std::string& attributes = "") {
    return "<!doctype html><title>" + title + "</title><body style=\"margin:0\"><a href=\"" + target + "\" " +
           attributes + " style=\"display:block;position:fixed;inset:0\">" + title + "</a></body>";
}

class FlowGui : public LiveWindowFixture {
protected:
    FlowGui() {
        serve("/one", linkPage("One", "/two"));
        serve("/two", linkPage("Two", "/three", "target=\"_blank\""));
        serve("/three", "<!doctype html><title>Three</title><script>"
                        "addEventListener('load', () => setTimeout(() => { document.title = 'Set by script'; }, 50));"
                        "</script><p>Three</p>");
    }

    ~FlowGui() override { menu.reset(); }

    // The window's keyboard shortcuts, as the application gives them to every browser window.
    void attachShortcuts(BrowserWindowController& window) {
        host.setFront(window.state());
        menu->attachShortcuts(window.window());
    }
    // One application per process for the menu's actions.
    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        static auto application = [] {
            auto made = Gtk::Application::create("io.quarn.Browser.FlowTests", Gio::Application::Flags::NON_UNIQUE);
            made->register_application();
            return made;
        }();
        return application;
    }

    FlowTrail trail(const BrowserWindowController& window) const { return window.state()->profile->flow->trail(); }
    std::optional<FlowNode> current(const BrowserWindowController& window, const BrowserTab& tab) const {
        const auto t = trail(window);
        auto entry = t.cursor.find(tab.id);
        if (entry == t.cursor.end() || !t.node(entry->second)) return std::nullopt;
        return *t.node(entry->second);
    }
    bool standsOn(const BrowserWindowController& window, const BrowserTab& tab, const std::string& path) {
        return runMainLoopUntil([&] {
            auto node = current(window, tab);
            return node && node->url == server.url(path);
        });
    }
    // Types the address into the address bar and presses Return, as a user would.
    bool typeAddress(BrowserWindowController& window, const std::string& address) {
        window.state()->focusAddressBar();
        auto& bar = window.rootView()->toolbar().addressBar();
        if (!runMainLoopUntil([&] { return bar.isFocused(); })) return false;
        bar.field().set_text(address);
        return pressKeys(GTK_WINDOW(window.window().gobj()), "Return");
    }
    bool press(BrowserWindowController& window, const std::string& keys) {
        return pressKeys(GTK_WINDOW(window.window().gobj()), keys);
    }

    FakeMainMenuHost host;
    std::unique_ptr<MainMenu> menu = std::make_unique<MainMenu>(*sharedApplication(), host);
};

}  // namespace

TEST_F(FlowGui, TheUsersStepsBecomeTheTrail) {
    auto window = openWindow();
    attachShortcuts(*window);
    auto tab = window->state()->selectedTab();
    ASSERT_TRUE(tab);

    // A typed address makes a root.
    ASSERT_TRUE(typeAddress(*window, server.url("/one")));
    ASSERT_TRUE(waitForPage(*tab, server.url("/one")));
    ASSERT_TRUE(standsOn(*window, *tab, "/one"));
    const FlowNode one = *current(*window, *tab);
    EXPECT_EQ(one.parentID, std::nullopt);
    EXPECT_TRUE(runMainLoopUntil([&] { return current(*window, *tab)->title == "One"; }));

    // A clicked link makes a child.
    ASSERT_TRUE(waitForFrame(LiveWindowFixture::webViewOf(*tab)));
    ASSERT_TRUE(clickWidget(LiveWindowFixture::webViewOf(*tab)));
    ASSERT_TRUE(standsOn(*window, *tab, "/two"));
    const FlowNode two = *current(*window, *tab);
    EXPECT_EQ(two.parentID, one.id);
    ASSERT_TRUE(waitForPage(*tab, server.url("/two")));

    // Back and forward move the cursor and add nothing.
    ASSERT_TRUE(press(*window, "alt+Left"));
    ASSERT_TRUE(standsOn(*window, *tab, "/one"));
    ASSERT_TRUE(waitForPage(*tab, server.url("/one")));
    ASSERT_TRUE(press(*window, "alt+Right"));
    ASSERT_TRUE(standsOn(*window, *tab, "/two"));
    ASSERT_TRUE(waitForPage(*tab, server.url("/two")));
    EXPECT_EQ(trail(*window).nodes.size(), 2u);
    EXPECT_EQ(current(*window, *tab)->id, two.id);
    const auto visits = current(*window, *tab)->visits;

    // A reload counts a visit.
    ASSERT_TRUE(press(*window, "F5"));
    ASSERT_TRUE(runMainLoopUntil([&] { return current(*window, *tab)->visits == visits + 1; }));
    ASSERT_TRUE(waitForPage(*tab, server.url("/two")));
    EXPECT_EQ(trail(*window).nodes.size(), 2u);

    // A link that opens a tab hangs the new tab's page under the opener's.
    ASSERT_TRUE(waitForFrame(LiveWindowFixture::webViewOf(*tab)));
    ASSERT_TRUE(clickWidget(LiveWindowFixture::webViewOf(*tab)));
    ASSERT_TRUE(runMainLoopUntil([&] { return window->state()->tabs().size() == 2; }));
    std::shared_ptr<BrowserTab> opened;
    for (const auto& each : window->state()->tabs())
        if (each->id != tab->id) opened = each;
    ASSERT_TRUE(standsOn(*window, *opened, "/three"));
    EXPECT_EQ(current(*window, *opened)->parentID, two.id);

    // A title the page sets later follows.
    EXPECT_TRUE(runMainLoopUntil([&] { return current(*window, *opened)->title == "Set by script"; }));

    // What the user did reached flow.json.
    auto& store = *window->state()->profile->flow;
    store.waitUntilWritten();
    const auto onDisk = FlowStore(store.store.url()).trail();  // dates to the whole second
    const auto inMemory = store.trail();
    EXPECT_EQ(onDisk.cursor, inMemory.cursor);
    ASSERT_EQ(onDisk.nodes.size(), inMemory.nodes.size());
    for (size_t i = 0; i < onDisk.nodes.size(); ++i) {
        EXPECT_EQ(onDisk.nodes[i].id, inMemory.nodes[i].id);
        EXPECT_EQ(onDisk.nodes[i].title, inMemory.nodes[i].title);
        EXPECT_EQ(onDisk.nodes[i].visits, inMemory.nodes[i].visits);
    }

    // Closing a tab drops its entry; closing the window drops the rest.
    window->state()->closeTab(opened);
    EXPECT_FALSE(trail(*window).cursor.contains(opened->id));
    EXPECT_TRUE(trail(*window).cursor.contains(tab->id));
    auto flow = window->state()->profile->flow;
    window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->windows().empty(); }));
    EXPECT_TRUE(flow->trail().cursor.empty());
    EXPECT_EQ(flow->trail().nodes.size(), 3u) << "the pages stay";
}

TEST_F(FlowGui, ASearchPageIsASearchNodeTitledWithItsQuery) {
    auto window = openWindow();
    auto tab = window->state()->selectedTab();
    // Typed words go to the built-in search.
    ASSERT_TRUE(typeAddress(*window, "night moths"));
    ASSERT_TRUE(runMainLoopUntil([&] { return current(*window, *tab).has_value(); }));
    const auto node = *current(*window, *tab);
    EXPECT_EQ(node.kind, FlowNode::Kind::search);
    EXPECT_EQ(node.title, "night moths");
    EXPECT_EQ(node.displayTitle(), "night moths");
}

TEST_F(FlowGui, NothingIsRecordedWhileFlowIsOffAndAPrivateWindowWritesNoFile) {
    auto settings = environment->settings();
    settings.flowEnabled = false;
    environment->setSettings(settings);
    auto window = openWindow();
    auto tab = window->state()->selectedTab();
    ASSERT_TRUE(typeAddress(*window, server.url("/three")));
    ASSERT_TRUE(waitForPage(*tab, server.url("/three")));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() == "Set by script"; }));
    EXPECT_TRUE(trail(*window).nodes.empty());

    settings.flowEnabled = true;
    environment->setSettings(settings);
    auto privateWindow = openWindow(true);
    auto privateTab = privateWindow->state()->selectedTab();
    ASSERT_TRUE(typeAddress(*privateWindow, server.url("/one")));
    ASSERT_TRUE(standsOn(*privateWindow, *privateTab, "/one"));
    EXPECT_FALSE(privateWindow->state()->profile->flow->store.url());
    EXPECT_TRUE(trail(*window).nodes.empty()) << "the profile's own trail is untouched";
    window->state()->profile->flow->waitUntilWritten();
    EXPECT_FALSE(std::filesystem::exists(*window->state()->profile->flow->store.url()));
}
