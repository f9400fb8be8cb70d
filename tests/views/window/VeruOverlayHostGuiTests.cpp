// The full-window overlays of a real browser window with WebKit tabs on
// loopback pages, driven through the X server as a user would.
#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruFloatingPanel.hpp"
#include "design/components/VeruIconButton.hpp"
#include "flow/FlowStore.hpp"
#include "flow/views/ConstellationCardView.hpp"
#include "flow/views/ConstellationView.hpp"
#include "flow/views/FlowMapView.hpp"
#include "flow/views/FlowTreeView.hpp"
#include "flow/views/JourneyRow.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/MainMenu.hpp"
#include "views/window/AddressBar.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/MorphVeil.hpp"
#include "views/window/ToolbarView.hpp"
#include "views/window/VeruOverlayHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// A page that is one link from edge to edge, so that a click anywhere follows it.
std::string linkPage(const std::string& title, const std::string& target, const std::string& attributes = "") {
    // The three strings are pasted into the markup as they are, so callers pass text that is
    // already valid HTML. The attributes land inside the opening tag, which is how "/two" gets its
    // target=_blank. The fixed position with inset 0 stretches the link over the viewport whatever
    // the window's size.
    return "<!doctype html><title>" + title + "</title><body style=\"margin:0\"><a href=\"" + target + "\" " +
           attributes + " style=\"display:block;position:fixed;inset:0\">" + title + "</a></body>";
}

// GTK's animation setting, which the window reads as reduced motion; restored after the test.
class AnimationSetting {
public:
    explicit AnimationSetting(bool enabled) {
        // The old value has to be read before the write below, because the default settings object
        // is shared by the whole process and the destructor puts back what is read here.
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled ? TRUE : FALSE, nullptr);
    }
    // Restoring in the destructor also covers a test that leaves early, since a failed ASSERT
    // returns from the test body.
    ~AnimationSetting() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before_, nullptr); }

private:
    gboolean before_ = TRUE;
};

// Fixture for the overlay tests. It serves the pages, opens a window wired to a menu's shortcuts,
// and offers helpers that either act through input or poll the main loop until the state they ask
// about is reached. The polling helpers return false when the wait fails, so callers wrap them in
// ASSERT or EXPECT.
class OverlayGui : public LiveWindowFixture {
protected:
    OverlayGui() {
        // The pages form a chain: "/one" leads to "/two" in the same tab, and "/two" leads to
        // "/three" in a new one. The flow test uses the first link and the morph tests use the
        // second.
        serve("/one", linkPage("One", "/two"));
        serve("/two", linkPage("Two", "/three", "target=\"_blank\""));
        serve("/three", "<!doctype html><title>Three</title><p>Three</p>");
        // The title is the page's way of reporting back: a click that reaches the document turns
        // "Waiting" into "Clicked", which the test reads from the tab.
        serve("/clicks", "<!doctype html><title>Waiting</title><body style=\"margin:0\">"
                         "<div style=\"position:fixed;inset:0\" onclick=\"document.title='Clicked'\"></div></body>");
        serve("/keys", "<!doctype html><title>Keys</title><body><input id=\"field\" autofocus "
                       "oninput=\"document.title=this.value\"></body>");
        // Adding 1 to the name skips its slash, so "/a" is served with the title "Page a" and the
        // text "a".
        for (const char* name : {"/a", "/b", "/c"})
            serve(name, std::string("<!doctype html><title>Page ") + (name + 1) + "</title><p>" + (name + 1) + "</p>");
    }
    // The menu goes first, while the host it was built with and the base fixture are still alive.
    ~OverlayGui() override { menu.reset(); }

    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        // The static local makes the application once per process, on first use, and the tests in
        // this program share it. NON_UNIQUE skips the single-instance negotiation, so a second
        // process with the same id does not become a remote of the first.
        static auto application = [] {
            auto made = Gtk::Application::create("io.quarn.Browser.OverlayTests", Gio::Application::Flags::NON_UNIQUE);
            made->register_application();
            return made;
        }();
        return application;
    }

    // A window on screen with the application's shortcuts.
    std::shared_ptr<BrowserWindowController> shownWindow() {
        auto window = openWindow();
        // The menu was built on this host, so the host learns which window is in front before any
        // shortcut can fire.
        host.setFront(window->state());
        menu->attachShortcuts(window->window());
        return window;
    }
    bool press(BrowserWindowController& window, const std::string& keys) {
        return pressKeys(GTK_WINDOW(window.window().gobj()), keys);
    }
    // Puts an address into the bar and presses Return. True means that the key was sent, not that
    // the page has loaded, so callers follow up with standsOn or waitForPage.
    bool typeAddress(BrowserWindowController& window, const std::string& address) {
        window.state()->focusAddressBar();
        auto& bar = window.rootView()->toolbar().addressBar();
        // Focus arrives through the main loop. Without this wait Return could go to whichever
        // widget had the keyboard before.
        if (!runMainLoopUntil([&] { return bar.isFocused(); })) return false;
        // The text is set in one go rather than typed; Return is the one real key press here.
        bar.field().set_text(address);
        return press(window, "Return");
    }
    // Returns the trail by value, so a result is a snapshot. Anything that waits for a change has
    // to call this again on each turn.
    FlowTrail trail(const BrowserWindowController& window) const { return window.state()->profile->flow->trail(); }
    // Follows the tab's cursor to the node it stands on. The result is empty when the tab has no
    // cursor yet or when the cursor's node is not in the trail, for instance before the first step
    // is recorded.
    std::optional<FlowNode> current(const BrowserWindowController& window, const BrowserTab& tab) const {
        // One local copy serves the lookup, the end check and the node access, so the iterators
        // belong to the same map. The node is copied out because this trail ends with the call.
        const auto t = trail(window);
        auto entry = t.cursor.find(tab.id);
        if (entry == t.cursor.end() || !t.node(entry->second)) return std::nullopt;
        return *t.node(entry->second);
    }
    bool standsOn(const BrowserWindowController& window, const BrowserTab& tab, const std::string& path) {
        // The node is looked up afresh on each turn, since the step is recorded some time after
        // the click or key that causes it.
        return runMainLoopUntil([&] {
            auto node = current(window, tab);
            return node && node->url == server.url(path);
        });
    }
    // The keyboard is in the selected tab's page.
    static bool pageHasKeyboard(BrowserWindowController& window) {
        // Focus on the web view itself or on a widget inside it counts. With no selected tab the
        // view is null and the answer is false.
        auto tab = window.state()->selectedTab();
        GtkWidget* view = tab ? webViewOf(*tab) : nullptr;
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.window().gobj()));
        return view && focus && (focus == view || gtk_widget_is_ancestor(focus, view));
    }
    static VeruOverlayHost& overlayHost(BrowserWindowController& window) { return window.rootView()->overlayHost(); }
    // The host has let go of every screen and hidden itself.
    static bool settled(BrowserWindowController& window) {
        auto& host = overlayHost(window);
        // Both halves matter: a host could be hidden and still hold a screen, or be empty and
        // still lie visible over the page.
        return !host.holdsScreens() && !host.get_visible();
    }
    // Waits for the item titled `title` of a shown popover menu and clicks it.
    static bool clickMenuItem(Gtk::PopoverMenu& menu, const std::string& title) {
        GtkWidget* item = nullptr;
        runMainLoopUntil([&] {
            // Cleared on each turn so that a widget found in an earlier pass is not clicked after
            // the menu has changed its children.
            item = nullptr;
            // A menu that is not mapped yet has nothing on screen for the pointer to hit.
            if (!menu.get_mapped()) return false;
            for (auto* widget : descendants<Gtk::Widget>(menu)) {
                GObject* object = G_OBJECT(widget->gobj());
                // Many widgets in the menu have no "text" property, and g_object_get warns about
                // unknown names, so the class is asked first.
                if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), "text")) continue;
                gchar* text = nullptr;
                // g_object_get hands over a newly allocated string, which is compared and then
                // freed on each pass. It may be null, hence the check before the comparison.
                g_object_get(object, "text", &text, nullptr);
                if (text && title == text) item = widget->gobj();
                g_free(text);
            }
            return item != nullptr;
        });
        return item && clickWidget(item);
    }
    static void screenshot(BrowserWindowController& window, const std::string& name) {
        saveScreenshot(window.window(), name);
    }

    // Declared before the menu because members are built in order and the menu's initializer needs
    // a finished host.
    FakeMainMenuHost host;
    std::unique_ptr<MainMenu> menu = std::make_unique<MainMenu>(*sharedApplication(), host);
};

// A point of `widget` in the coordinates of `within`.
Point pointIn(Gtk::Widget& widget, Gtk::Widget& within, double x, double y) {
    // The conversion goes through the widget tree, so both widgets must have a common ancestor, as
    // two widgets of one window do. Graphene works in floats, hence the casts on the way in.
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t out;
    gtk_widget_compute_point(widget.gobj(), within.gobj(), &in, &out);
    return {out.x, out.y};
}

}  // namespace

TEST_F(OverlayGui, TheFlowMapShowsTheJourneysJustBrowsedAndGoesBackBranchesAndForgets) {
    auto window = shownWindow();
    auto& state = *window->state();
    auto tab = state.selectedTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(typeAddress(*window, server.url("/one")));
    ASSERT_TRUE(standsOn(*window, *tab, "/one"));
    ASSERT_TRUE(waitForPage(*tab, server.url("/one")));
    // A copy from before the way back. Its id finds the card later, and its visit count is what
    // the count after the card click is compared with.
    const FlowNode one = *current(*window, *tab);
    // The click goes through the X server to what is on screen, so the page must have been drawn
    // first.
    ASSERT_TRUE(waitForFrame(webViewOf(*tab)));
    ASSERT_TRUE(clickWidget(webViewOf(*tab)));
    ASSERT_TRUE(standsOn(*window, *tab, "/two"));
    ASSERT_TRUE(waitForPage(*tab, server.url("/two")));
    // The page's own title replaces the one the step was recorded with.
    ASSERT_TRUE(runMainLoopUntil([&] { return current(*window, *tab)->title == "Two"; }));
    const FlowNode two = *current(*window, *tab);

    // Ctrl+Shift+Y shows the map of this profile's trail with the page's node current.
    auto& host = overlayHost(*window);
    ASSERT_TRUE(press(*window, "ctrl+shift+y"));
    // The screen exists only while the overlay is up, so the pointer is tested before it is used,
    // and being mapped shows that it has reached the window.
    ASSERT_TRUE(runMainLoopUntil([&] { return host.flowMap() && host.flowMap()->get_mapped(); }));
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::flow);
    auto* map = host.flowMap();
    EXPECT_EQ(map->model().currentNodeID(), two.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return map->tree() && map->tree()->hasAppeared(); }));
    // "/two" was reached by a link from "/one", so both steps belong to one journey and there is
    // one row.
    ASSERT_EQ(map->journeyButtons().size(), 1u);
    // A progress of 1 means that the card has finished coming in. Clicking earlier could miss a
    // card that is still moving.
    ASSERT_TRUE(runMainLoopUntil([&] { return map->tree()->entranceProgress(one.id) == 1; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return !pageHasKeyboard(*window); })) << "the map takes the keyboard";
    // The panel keeps its padding from the window's edges.
    ASSERT_TRUE(host.panel());
    const Point corner = pointIn(*host.panel(), window->window(), 0, 0);
    // The one pixel taken off here and below leaves room for rounding in the layout.
    EXPECT_GE(corner.x, VeruOverlayHost::kFlowPanel.sides - 1);
    EXPECT_GE(corner.y, VeruOverlayHost::kPanelExtraTop + VeruOverlayHost::kFlowPanel.top - 1);
    screenshot(*window, "window-flow.png");

    // A card click goes back to that step: a visit of the same node, no new one.
    const auto nodesBefore = trail(*window).nodes.size();
    ASSERT_TRUE(clickWidget(GTK_WIDGET(map->tree()->cardButton(one.id)->gobj())));
    // Choosing a card also closes the overlay, so the test does not have to dismiss it.
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));
    ASSERT_TRUE(waitForPage(*tab, server.url("/one")));
    EXPECT_TRUE(runMainLoopUntil([&] { return current(*window, *tab)->visits == one.visits + 1; }));
    EXPECT_EQ(current(*window, *tab)->id, one.id);
    EXPECT_EQ(trail(*window).nodes.size(), nodesBefore);
    EXPECT_TRUE(runMainLoopUntil([&] { return pageHasKeyboard(*window); })) << "the page has the keyboard again";
    EXPECT_TRUE(runMainLoopUntil([&] { return settled(*window); }));

    // "Branch in a New Tab" opens the step in a new selected tab.
    ASSERT_TRUE(press(*window, "ctrl+shift+y"));
    ASSERT_TRUE(runMainLoopUntil([&] { return host.flowMap() && host.flowMap()->tree() &&
                                              host.flowMap()->tree()->hasAppeared(); }));
    // The map is fetched again after each reopening: the host let go of the earlier screen when it
    // settled, so the old pointer must not be used.
    map = host.flowMap();
    ASSERT_TRUE(runMainLoopUntil([&] { return map->tree()->entranceProgress(two.id) == 1; }));
    // Button 3 is the secondary mouse button, which brings up the card's menu for the next line.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(map->tree()->cardButton(two.id)->gobj()), 1, 3));
    ASSERT_TRUE(clickMenuItem(map->tree()->nodeMenu(), "Branch in a New Tab"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.tabs().size() == 2; }));
    auto branch = state.selectedTab();
    EXPECT_NE(branch->id, tab->id);
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::none);
    ASSERT_TRUE(waitForPage(*branch, server.url("/two")));
    // The new tab's cursor points at the same node as the card, so a branch shares the step
    // instead of adding a copy of it.
    EXPECT_EQ(trail(*window).cursor.at(branch->id), two.id);

    // "Forget This Journey" takes the row away at once.
    ASSERT_TRUE(press(*window, "ctrl+shift+y"));
    ASSERT_TRUE(runMainLoopUntil([&] { return host.flowMap() && host.flowMap()->get_mapped(); }));
    map = host.flowMap();
    ASSERT_EQ(map->journeyButtons().size(), 1u);
    const int revision = state.flowRevision();
    ASSERT_TRUE(clickWidget(GTK_WIDGET(map->journeyButtons()[0]->gobj()), 1, 3));
    ASSERT_TRUE(clickMenuItem(map->journeyRowMenu(), "Forget This Journey"));
    // Waiting for exactly one more than before also checks that forgetting a journey counts as a
    // single change.
    ASSERT_TRUE(runMainLoopUntil([&] { return state.flowRevision() == revision + 1; }));
    // The map is still open here, so this checks that it redraws in place rather than on the next
    // opening.
    EXPECT_TRUE(map->journeyButtons().empty());
    EXPECT_NE(map->emptyState(), nullptr);
    EXPECT_TRUE(trail(*window).nodes.empty());
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::flow);

    // A click on the dimmed backdrop closes the map; so does Escape.
    // Beside the panel, in its side padding.
    ASSERT_TRUE(clickAt(GTK_WIDGET(host.backdrop().gobj()), VeruOverlayHost::kFlowPanel.sides / 2.0,
                        host.backdrop().get_height() / 2.0));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return pageHasKeyboard(*window); }));
    ASSERT_TRUE(press(*window, "ctrl+shift+y"));
    // Escape has to wait until the page has lost the keyboard, or the key would go to the page and
    // the map would stay open.
    ASSERT_TRUE(runMainLoopUntil([&] { return host.flowMap() && !pageHasKeyboard(*window); }));
    ASSERT_TRUE(press(*window, "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return pageHasKeyboard(*window); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return settled(*window); })) << "no screen is held at none";
}

TEST_F(OverlayGui, TheConstellationGroupsMovesAndOpensTabs) {
    auto window = shownWindow();
    auto& state = *window->state();
    auto first = state.selectedTab();
    ASSERT_TRUE(first);
    ASSERT_TRUE(typeAddress(*window, server.url("/a")));
    ASSERT_TRUE(waitForPage(*first, server.url("/a")));
    openPage(*window, "/b");
    openPage(*window, "/c");
    ASSERT_EQ(state.visibleTabs().size(), 3u);
    // A copy of the list, so the indexes below keep naming the same three tabs while grouping and
    // dragging change the window.
    const auto tabs = state.visibleTabs();

    // Ctrl+Shift+E shows it and lights the strip's button; Escape leaves.
    auto& host = overlayHost(*window);
    auto* button = dynamic_cast<VeruIconButton*>(
        Glib::wrap(findWidgetByName(GTK_WIDGET(window->window().gobj()), "constellation-button")));
    ASSERT_TRUE(button);
    ASSERT_TRUE(press(*window, "ctrl+shift+e"));
    ASSERT_TRUE(runMainLoopUntil([&] { return host.constellation() && host.constellation()->controller().appeared(); }));
    EXPECT_TRUE(button->isActive());
    EXPECT_EQ(host.constellation()->controller().items(), state.constellationItems());
    // The view must hold the focus before Escape is sent, since the key goes to the focused
    // widget.
    ASSERT_TRUE(runMainLoopUntil([&] { return host.constellation()->has_focus(); }));
    ASSERT_TRUE(press(*window, "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.veruOverlay() == VeruOverlay::none; }));
    EXPECT_FALSE(button->isActive());
    EXPECT_TRUE(runMainLoopUntil([&] { return settled(*window); }));

    // The strip's button shows it too.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(button->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return host.constellation() && host.constellation()->controller().appeared(); }));
    auto* view = host.constellation();
    // Pictured once the screen has zoomed in and its cards have come in.
    auto* slot = dynamic_cast<TransitionSlot*>(view->get_parent());
    ASSERT_TRUE(slot);
    // hasEntered covers the cards, while the slot's frame covers the screen's own fade and zoom.
    // Both must be finished for a stable picture and for card positions that no longer move.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto frame = slot->frameOf(*view);
        return view->hasEntered() && frame && frame->opacity == 1 && frame->scale == 1;
    }));
    screenshot(*window, "window-constellation.png");

    // Two Ctrl-clicks and Group make a group, and the toast says so.
    auto clickCard = [&](const Uuid& id, const std::string& modifiers) {
        // The click is sent to the map layer, so the card's centre is converted into the layer's
        // coordinates. An unscaled card of 200 by 100 with its corner at (300, 50) is clicked at
        // (400, 100).
        auto* card = view->cardFor(id);
        const Point at = pointIn(*card, view->mapLayer(), card->get_width() / 2.0, card->get_height() / 2.0);
        return clickAt(GTK_WIDGET(view->mapLayer().gobj()), at.x, at.y, 1, modifiers);
    };
    ASSERT_TRUE(clickCard(tabs[0]->id, "ctrl"));
    ASSERT_TRUE(clickCard(tabs[1]->id, "ctrl"));
    // Both picks must have registered before Group is pressed, because the button acts on the
    // picked set.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().picked().size() == 2; }));
    ASSERT_TRUE(clickWidget(GTK_WIDGET(view->groupButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.groups().size() == 1; }));
    const Uuid group = state.groups()[0].id;
    EXPECT_EQ(tabs[0]->groupID(), group);
    EXPECT_EQ(tabs[1]->groupID(), group);
    EXPECT_EQ(state.toast(), "2 tabs grouped");
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::constellation);

    // The map follows: the group's halo appears; a card dropped on it joins it.
    const ConstellationMap::Cluster* halo = nullptr;
    // The halo is looked up again on each turn because grouping changes the map. The wait ends
    // once the cluster carries the new group's id and the loose tab has a card to drag.
    ASSERT_TRUE(runMainLoopUntil([&] {
        halo = view->controller().map().clusterContaining(tabs[0]->id);
        return halo && halo->groupID == group && view->cardFor(tabs[2]->id);
    }));
    ASSERT_TRUE(waitForFrame(*view));
    auto& layer = view->mapLayer();
    auto* loose = view->cardFor(tabs[2]->id);
    const Point from = pointIn(*loose, layer, loose->get_width() / 2.0, loose->get_height() / 2.0);
    // The halo's centre is in map coordinates, while the drag needs screen ones, so it passes
    // through the controller's viewport.
    const Point centre = view->controller().screenPoint(halo->center);
    // Half the halo's radius as it appears on screen. With a radius of 120 and a scale of 0.5 the
    // halo spans 60 pixels from its centre and the drop lands 30 below it, well inside the edge.
    const double reach = halo->radius * view->controller().viewport().scale * 0.5;
    ASSERT_TRUE(dragBetween(GTK_WIDGET(layer.gobj()), from.x, from.y, centre.x + 1, centre.y + reach, 8));
    ASSERT_TRUE(runMainLoopUntil([&] { return tabs[2]->groupID() == group; }));
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::constellation);

    // New Tab leaves the map and opens a tab.
    GtkWidget* newTab = nullptr;
    // The button is found by its tooltip, so a change to that wording breaks the lookup, which the
    // ASSERT below reports.
    for (auto* each : descendants<VeruIconButton>(*view))
        if (each->get_tooltip_text() == "New Tab") newTab = GTK_WIDGET(each->gobj());
    ASSERT_TRUE(newTab);
    const size_t count = state.tabs().size();
    ASSERT_TRUE(clickWidget(newTab));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.tabs().size() == count + 1; }));
    EXPECT_EQ(state.veruOverlay(), VeruOverlay::none);
    EXPECT_EQ(state.selectedTab()->url(), std::nullopt) << "a new empty tab in front";
    EXPECT_TRUE(runMainLoopUntil([&] { return settled(*window); }));
}

TEST_F(OverlayGui, WithoutAnOverlayClicksAndKeysReachThePage) {
    auto window = shownWindow();
    auto& state = *window->state();
    auto tab = openPage(*window, "/clicks");
    ASSERT_TRUE(waitForFrame(webViewOf(*tab)));
    // Establishes the starting point: no overlay has been shown and the host is hidden, so the
    // click has nothing in between.
    ASSERT_TRUE(settled(*window));
    ASSERT_TRUE(clickWidget(webViewOf(*tab)));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Clicked"; }));

    // After an overlay came and went, the page takes clicks again.
    state.performCommand(CommandID::showFlow);
    // Waits until the map really exists, otherwise closing could come before there was an overlay
    // to leave.
    ASSERT_TRUE(runMainLoopUntil([&] { return overlayHost(*window).flowMap() != nullptr; }));
    state.closeOverlay();
    ASSERT_TRUE(runMainLoopUntil([&] { return settled(*window); }));
    // The title still reads "Clicked" from the first click, and the last check would pass without
    // a new one. The script runs asynchronously, so the reset is awaited before clicking.
    tab->evaluatePageScript("document.title = 'Waiting'", [](const auto&) {});
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() == "Waiting"; }));
    ASSERT_TRUE(clickWidget(webViewOf(*tab)));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Clicked"; }));
}

// A target=_blank link opens its tab through WebKit's "create" signal: the
// window opens it right after the opener, selected, with a web view related to
// the opener's that WebKit then loads. The opener here is itself a second tab.
TEST_F(OverlayGui, ANewTabFromAPressedLinkGrowsOutOfThePressAndClearsItsMorph) {
    auto window = shownWindow();
    auto& state = *window->state();
    auto opener = openPage(*window, "/two");
    ASSERT_EQ(state.tabs().size(), 2u) << "the window's first tab and the opener";
    GtkWidget* page = webViewOf(*opener);
    ASSERT_TRUE(waitForFrame(page));
    // Pressed in the lower right part of the page.
    const double pressX = gtk_widget_get_width(page) * 0.75, pressY = gtk_widget_get_height(page) * 0.8;
    // In the window, taken now: once the new tab is in front the opener's page leaves the window.
    const Point pressed = pointIn(*Glib::wrap(page), window->window(), pressX, pressY);
    ASSERT_TRUE(clickAt(page, pressX, pressY));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.tabs().size() == 3 && state.morph(); }));
    // The clock starts when the morph is first seen, slightly after it began, so the measured time
    // can fall a little short of the real one.
    const auto started = std::chrono::steady_clock::now();
    // Copied because the state's own morph is cleared later.
    const TabMorph morph = *state.morph();
    auto opened = state.selectedTab();
    ASSERT_TRUE(opened);
    EXPECT_EQ(morph.tabID, opened->id);
    EXPECT_EQ(opened->openerID(), opener->id);
    EXPECT_EQ(state.tabs()[2], opened) << "right after its opener";

    // The origin is the press point as a fraction of the window.
    EXPECT_NEAR(morph.origin.x, pressed.x / window->window().get_width(), 0.02);
    EXPECT_NEAR(morph.origin.y, pressed.y / window->window().get_height(), 0.02);

    auto* veil = window->rootView()->morphVeil();
    ASSERT_TRUE(veil);
    EXPECT_EQ(veil->morph(), morph);
    EXPECT_FALSE(veil->get_can_target()) << "the page keeps its clicks";
    ASSERT_TRUE(runMainLoopUntil([&] { return veil->get_mapped(); }));
    ASSERT_TRUE(waitForFrame(*veil));
    // It starts smaller than the area, however late the first frame comes, and
    // grows from the press, which lies in the same place of the content area.
    ASSERT_TRUE(veil->firstDrawnScale());
    EXPECT_LT(*veil->firstDrawnScale(), 0.99);
    // The press was kept in window coordinates because the opener's page has left the window. The
    // veil covers just the content area, so its fraction differs from the origin's: a press at y
    // 600 in a window 800 high is 0.75, but in a veil that starts at 100 and is 700 high it is 500
    // / 700, about 0.71.
    const Point inVeil = pointIn(window->window(), *veil, pressed.x, pressed.y);
    EXPECT_NEAR(veil->anchor().x, inVeil.x / veil->get_width(), 0.02);
    EXPECT_NEAR(veil->anchor().y, inVeil.y / veil->get_height(), 0.02);
    // The identity test comes first, so a veil that has been removed is not asked for its scale.
    // The wait can therefore end in two ways, and the next line tells them apart.
    EXPECT_TRUE(runMainLoopUntil([&] { return window->rootView()->morphVeil() != veil || veil->drawnScale() >= 0.99; }));
    EXPECT_EQ(window->rootView()->morphVeil(), veil) << "grown to the whole area before it goes";

    ASSERT_TRUE(runMainLoopUntil([&] { return !state.morph(); }, 10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The stay and the fade add up to 0.70 s; the bound is 0.01 lower to allow for the late start
    // of the clock. Growth comes on top, so this is a minimum and not the expected length.
    EXPECT_GE(seconds, 0.69) << "grows, stays 0.42 s, fades 0.28 s";
    EXPECT_EQ(window->rootView()->morphVeil(), nullptr);
    EXPECT_TRUE(waitForPage(*opened, server.url("/three")));
}

TEST_F(OverlayGui, UnderReducedMotionTheVeilCoversAtOnce) {
    // Declared before the window so that the window is built with animations off, and so that the
    // setting comes back after the test's other locals are gone.
    AnimationSetting reduced(false);
    auto window = shownWindow();
    auto& state = *window->state();
    auto opener = openPage(*window, "/two");
    ASSERT_TRUE(waitForFrame(webViewOf(*opener)));
    ASSERT_TRUE(clickWidget(webViewOf(*opener)));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.morph().has_value(); }));
    const auto started = std::chrono::steady_clock::now();
    auto* veil = window->rootView()->morphVeil();
    ASSERT_TRUE(veil);
    ASSERT_TRUE(runMainLoopUntil([&] { return veil->get_mapped(); }));
    // Compared exactly: without growth the scale is 1 from the start rather than a value
    // approaching it.
    EXPECT_EQ(veil->drawnScale(), 1.0) << "no growth from the press point";
    ASSERT_TRUE(runMainLoopUntil([&] { return !state.morph(); }, 10s));
    // Reduced motion drops the growth but not the stay, so the morph must still last for a while
    // before it is cleared.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0.39);
}

TEST_F(OverlayGui, SwitchingTabsMidwayEndsTheVeilAndClearsTheMorphOnce) {
    auto window = shownWindow();
    auto& state = *window->state();
    auto opener = openPage(*window, "/two");
    ASSERT_TRUE(waitForFrame(webViewOf(*opener)));
    ASSERT_TRUE(clickWidget(webViewOf(*opener)));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.morph().has_value(); }));
    ASSERT_TRUE(window->rootView()->morphVeil());
    int clears = 0;
    // Connected once the morph is already set, so what it counts is the clearing that follows the
    // switch.
    auto counting = state.morph.signalChanged().connect([&](const auto& morph) {
        if (!morph) ++clears;
    });

    // No main loop turn runs between this call and the two checks below, so they see exactly what
    // the switch does by itself: the veil goes at once and the morph stays.
    state.selectTab(opener);
    EXPECT_EQ(window->rootView()->morphVeil(), nullptr) << "the veil is only for the selected tab";
    EXPECT_TRUE(state.morph().has_value()) << "cleared on the next turn, not inside the switch";
    ASSERT_TRUE(runMainLoopUntil([&] { return !state.morph(); }));
    // Runs what is still queued, so that a second clearing waiting there would be counted before
    // the check.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(clears, 1);
    // The handler writes to a local counter, so it is disconnected before that counter goes out of
    // scope.
    counting.disconnect();
}
