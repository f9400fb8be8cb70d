/*
 * Exercises the address bar of a real browser window whose tabs, clock and data stores are fakes.
 * A test opens a window on an address, usually fills history and bookmarks through their stores,
 * then types, presses keys or clicks and compares the bar, its model, the suggestion list and the
 * selected tab. Two kinds of time are involved: the suggestion pause runs on the fake clock and
 * passes only when a test advances it, while focus, layout and input from the X server need the
 * real main loop to run.
 */
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileContext.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "library/AddressBarModel.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/window/AddressBar.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/SuggestionList.hpp"
#include "views/window/ToolbarView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// The parse result is dereferenced unchecked, so pass only text that is known to parse.
Url url(const char* text) { return *Url::parse(text); }

// The real browser window over fake tabs, with the profile's history and
// bookmarks filled through their stores.
class AddressBarGui : public ::testing::Test {
protected:
    AddressBarGui() { host->connect(env, windowEnvironment); }
    ~AddressBarGui() override {
        // Set before the windows close, so that whatever reacts to the closing already sees the
        // environment as ending.
        env.isTerminating = true;
        for (const auto& window : env.windows()) window->close();
        EXPECT_TRUE(test::runPendingWork());  // what closing set off, before the environment goes
    }

    // Opens a window whose selected tab shows `address`, and waits until it is on screen.
    void open(const char* address = "https://start.test/", bool isPrivate = false) {
        // A fatal failure in here returns only from this helper. Callers wrap it in
        // ASSERT_NO_FATAL_FAILURE, because going on would dereference a null controller or tab.
        controller = std::dynamic_pointer_cast<BrowserWindowController>(
            env.openWindow(std::nullopt, isPrivate, std::nullopt, std::nullopt));
        ASSERT_TRUE(controller);
        state = controller->state();
        tab = state->selectedTab();
        ASSERT_TRUE(tab);
        tab->load(url(address), true);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return bar().get_mapped() && bar().get_width() > 0; }, 10s));
    }

    AddressBar& bar() { return controller->rootView()->toolbar().addressBar(); }
    AddressBarModel& model() { return controller->rootView()->address(); }
    Gtk::Window& window() { return controller->window(); }
    SuggestionList& list() {
        // Found by widget name in the tree and dereferenced without a check. Tests also call this
        // while the list is hidden, so the widget has to stay in the tree then.
        GtkWidget* found = test::findWidgetByName(GTK_WIDGET(controller->rootView()->gobj()), "suggestion-list");
        return *dynamic_cast<SuggestionList*>(Glib::wrap(found));
    }

    void fillLibrary() {
        auto& history = *state->profile->history;
        const Date now = std::chrono::system_clock::now();
        history.recordVisit(url("https://example.com/docs"), "Example Docs", now);
        history.recordVisit(url("https://example.com/blog"), "Example Blog", now);
        // Waits for the loading to finish, so that a lookup made straight afterwards doesn't race
        // with it.
        history.waitUntilMirrorLoaded();
        bookmark("https://shop.example.com/", "Example Shop");
    }

    // Each call creates an entry with an id of its own. Raising the revision afterwards is part of
    // the job: the store is written directly here, and the window learns of the change through
    // that counter.
    void bookmark(const char* address, const char* title, bool folder = false) {
        Bookmark b;
        b.id = Uuid::random().toString();
        b.title = title;
        b.url = address;
        b.isFolder = folder;
        state->profile->bookmarks->upsert(b);
        // The bookmark editor announces its changes to the window.
        state->bookmarksRevision = state->bookmarksRevision() + 1;
    }

    // Focuses the field as Ctrl+L does and types `text` into it, then lets the
    // suggestion pause pass.
    void typeInField(const std::string& text) {
        // Focus has to come before the text, since taking the keyboard fills in the page's address
        // and would replace anything set earlier. Advancing the fake clock by exactly the delay
        // lets the suggestions appear with no real waiting.
        state->focusAddressBar();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return bar().isFocused(); }, 5s));
        bar().field().set_text(text);
        tabs.clock.advance(AddressBarModel::kSuggestionDelay);
    }

    // Asks both the widget and the model, so a list left on screen after the model has closed it
    // doesn't count as shown.
    bool listShown() { return list().get_visible() && model().showsSuggestions(); }

    // Presses keys through the X server, as a user would, and waits until `done`.
    bool press(const std::string& keys, const std::function<bool()>& done) {
        return test::pressKeys(window().gobj(), keys) && test::runMainLoopUntil(done);
    }

    // A real pointer click in the middle of `widget`, through the X server; waits until `done`.
    bool click(Gtk::Widget& widget, const std::function<bool()>& done) {
        return test::clickWidget(widget.gobj()) && test::runMainLoopUntil(done);
    }

    std::optional<size_t> rowOf(const std::string& value) {
        const auto& rows = model().suggestions();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].value == value) return i;
        return std::nullopt;
    }

    // The order of these members matters. Those below are built from the ones above, for example
    // the data stores from the clock in `tabs`, and destruction runs backwards, so the environment
    // goes before the folder, the fakes and the host it was given.
    test::ScratchFolder root;
    test::FakeTabPlatform tabs;
    test::FakeWebsiteDataStores dataStores{tabs.clock};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    AppEnvironment env{root.path(), std::make_shared<InMemorySecretStore>(),
                       AppEnvironment::Platform{tabs.clock, dataStores, nullptr,
                                                std::make_shared<test::FakeDownloadPrompts>(),
                                                std::make_shared<test::FakeFileLauncher>(), nullptr, host}};
    AppWindowEnvironment windowEnvironment{env, tabs};
    // Declared last, so these references are dropped before the environment is destroyed.
    std::shared_ptr<BrowserWindowController> controller;
    std::shared_ptr<BrowserWindowState> state;
    std::shared_ptr<BrowserTab> tab;
};

}  // namespace

TEST_F(AddressBarGui, TypingShowsSuggestionsArrowsMoveAndReturnOpens) {
    ASSERT_NO_FATAL_FAILURE(open());
    fillLibrary();
    EXPECT_EQ(std::string(bar().idleLabel().get_text()), "start.test");

    // Taking the keyboard fills the address, all of it selected, and offers nothing yet.
    state->focusAddressBar();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bar().isFocused(); }, 5s));
    EXPECT_TRUE(model().isEditing());
    EXPECT_FALSE(model().userTyped());
    EXPECT_EQ(std::string(bar().field().get_text()), "https://start.test/");
    // The selection may follow the focus a little later, so it is polled. Its bounds count
    // characters, as does the size of the field's text, and the two can be compared directly.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        int start = 0, end = 0;
        return bar().field().get_selection_bounds(start, end) && start == 0 &&
               end == static_cast<int>(bar().field().get_text().size());
    }, 3s));
    EXPECT_FALSE(bar().idleLabel().get_visible());
    // Well over the 90 ms pause, so the list stays away because nothing was typed and not because
    // it is still waiting.
    tabs.clock.advance(200ms);
    EXPECT_FALSE(list().get_visible());

    // Suggestions come 90 ms after the last keystroke, not before.
    bar().field().set_text("exampl");
    tabs.clock.advance(50ms);
    // The second edit, at 50 ms, restarts the pause. Nothing may show at 50 + 89 = 139 ms, and the
    // list is due at 140 ms. Counted from the first edit it would have come at 90 ms.
    bar().field().set_text("example");
    EXPECT_TRUE(model().userTyped());
    tabs.clock.advance(AddressBarModel::kSuggestionDelay - 1ms);
    EXPECT_FALSE(listShown());
    tabs.clock.advance(1ms);
    ASSERT_TRUE(listShown());
    ASSERT_EQ(list().rowCount(), model().suggestions().size());
    EXPECT_EQ(model().suggestions().front().kind, AddressSuggestion::Kind::search);
    const auto docs = rowOf("https://example.com/docs");
    ASSERT_TRUE(docs);
    ASSERT_TRUE(rowOf("https://shop.example.com/"));

    // Under the field, its leading edge aligned, at least 420 wide.
    graphene_rect_t field{}, shown{};
    // The list's top must lie 6 below the field's bottom: a field at y = 8 with a height of 32
    // puts it at 46. Differences under 1 are accepted for rounding. The rectangles are captured
    // outside the lambda so that the failure message can print the last ones measured.
    auto placed = [&] {
        auto* rootView = GTK_WIDGET(controller->rootView()->gobj());
        return gtk_widget_compute_bounds(GTK_WIDGET(bar().gobj()), rootView, &field) &&
               gtk_widget_compute_bounds(GTK_WIDGET(list().gobj()), rootView, &shown) &&
               std::abs(shown.origin.x - field.origin.x) < 1 &&
               std::abs(shown.origin.y - (field.origin.y + field.size.height + 6)) < 1 && shown.size.width >= 420;
    };
    EXPECT_TRUE(test::runMainLoopUntil(placed, 3s))
        << "field " << field.origin.x << "," << field.origin.y << " " << field.size.width << "x" << field.size.height
        << " list " << shown.origin.x << "," << shown.origin.y << " " << shown.size.width << "x" << shown.size.height;

    // The arrows move the highlight, wrapping around; the field keeps the keyboard.
    ASSERT_TRUE(press("Down", [&] { return model().selection() == 0u; }));
    EXPECT_TRUE(list().row(0).isSelected());
    // Up from row 0 wraps to the last row.
    ASSERT_TRUE(press("Up", [&] { return model().selection() == list().rowCount() - 1; }));
    EXPECT_FALSE(list().row(0).isSelected());
    // Starting from the last row, the first Down wraps to 0 and later ones walk on to the docs
    // row, wherever the ranking put it. Waiting for each change keeps a key from being sent before
    // the previous one has taken effect.
    while (model().selection() != docs) {
        const auto before = model().selection();
        ASSERT_TRUE(press("Down", [&] { return model().selection() != before; }));
    }
    EXPECT_TRUE(bar().isFocused());

    // Return opens the highlighted row in the tab and hands the keyboard back.
    ASSERT_TRUE(press("Return", [&] { return tab->url() == url("https://example.com/docs"); }));
    // The field gives up the keyboard in a later turn of the main loop than the tab takes its
    // address, hence a wait of its own.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bar().isFocused(); }, 3s));
    EXPECT_FALSE(model().isEditing());
    EXPECT_EQ(model().text(), "");
    EXPECT_FALSE(list().get_visible());
    EXPECT_EQ(state->tabs().size(), 1u);
}

TEST_F(AddressBarGui, ClickingARowChoosesItWithoutBlurringTheFieldFirst) {
    ASSERT_NO_FATAL_FAILURE(open());
    fillLibrary();
    ASSERT_NO_FATAL_FAILURE(typeInField("example"));
    ASSERT_TRUE(listShown());
    // The keyboard highlights one row; the click picks another.
    ASSERT_TRUE(press("Down", [&] { return model().selection() == 0u; }));
    const auto docs = rowOf("https://example.com/docs");
    ASSERT_TRUE(docs);
    // If the highlighted row and the clicked one were the same, the result couldn't show which of
    // the two had been chosen.
    ASSERT_NE(*docs, 0u);

    // Whether the field still had the keyboard when the press arrived.
    std::optional<bool> focusedAtPress;
    // The spy records the focus at the moment of the press. If the field lost the keyboard first,
    // editing would end and could take the list away before the click chose a row. The optional
    // stays empty when no press arrives, so comparing it with true covers that case as well.
    auto spy = Gtk::GestureClick::create();
    spy->signal_pressed().connect([&](int, double, double) { focusedAtPress = bar().isFocused(); });
    list().row(*docs).add_controller(spy);

    ASSERT_TRUE(click(list().row(*docs), [&] { return tab->url() == url("https://example.com/docs"); }));
    EXPECT_EQ(focusedAtPress, true);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bar().isFocused(); }, 3s));
    EXPECT_FALSE(list().get_visible());
    EXPECT_EQ(model().text(), "");
}

TEST_F(AddressBarGui, EscapeClosesTheListThenEndsEditingAndAltReturnOpensANewTab) {
    ASSERT_NO_FATAL_FAILURE(open());
    fillLibrary();
    ASSERT_NO_FATAL_FAILURE(typeInField("example"));
    ASSERT_TRUE(listShown());

    // A keystroke just before Escape must not bring the list back after the pause.
    bar().field().set_text("exampl");
    // The edit just above began a new pause that hasn't passed yet. Advancing by twice the delay
    // would let a forgotten timer fire, so the list staying closed shows that Escape cancelled it.
    ASSERT_TRUE(press("Escape", [&] { return !model().showsSuggestions(); }));
    tabs.clock.advance(AddressBarModel::kSuggestionDelay * 2);
    EXPECT_FALSE(listShown());
    EXPECT_TRUE(bar().isFocused());
    // The first Escape closes only the list; focus and typed text remain for the second one to
    // end.
    EXPECT_EQ(std::string(bar().field().get_text()), "exampl");

    // The second Escape ends editing and discards the text.
    ASSERT_TRUE(press("Escape", [&] { return !bar().isFocused(); }));
    EXPECT_EQ(model().text(), "");
    EXPECT_EQ(tab->url(), url("https://start.test/"));
    EXPECT_TRUE(bar().idleLabel().get_visible());

    // Alt+Return without a highlighted row opens the text in a new tab.
    ASSERT_NO_FATAL_FAILURE(typeInField("example.net"));
    ASSERT_TRUE(press("alt+Return", [&] { return state->tabs().size() == 2; }));
    // The original tab keeps its page, and the typed "example.net" is completed to an https
    // address in the new, selected tab.
    EXPECT_EQ(tab->url(), url("https://start.test/"));
    EXPECT_EQ(state->selectedTab()->url(), url("https://example.net/"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bar().isFocused(); }, 3s));
}

TEST_F(AddressBarGui, SwitchingTabsWhileTypingDiscardsTheText) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Opened without being selected, so the typing below still belongs to the first tab and
    // selecting this one is a real switch.
    auto other = state->openTab(url("https://other.test/"), false, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeInField("half typed"));
    state->selectTab(other);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bar().isFocused(); }, 3s));
    EXPECT_EQ(model().text(), "");
    EXPECT_FALSE(model().isEditing());
    EXPECT_EQ(std::string(bar().idleLabel().get_text()), "other.test");
}

TEST_F(AddressBarGui, ZoomBadgeShowsOnlyFarFromActualSize) {
    ASSERT_NO_FATAL_FAILURE(open("https://zoom.test/page"));
    ASSERT_TRUE(tab->webView());
    struct Case {
        double zoom;
        const char* badge;  // nothing: no badge
    } cases[] = {{0.98, "98 %"}, {0.99, nullptr}, {1.01, nullptr}, {1.02, "102 %"}, {1.0, nullptr}, {1.25, "125 %"}};
    // The cases sit on both sides of the limits: 0.98 and 1.02 show a badge, 0.99 and 1.01 do not.
    // Their order makes the badge go and come back as well. The last one, 1.25, leaves it showing
    // for the steps that follow the loop.
    for (const auto& c : cases) {
        tab->setPageZoom(c.zoom);
        EXPECT_EQ(bar().zoomBadge().get_visible(), c.badge != nullptr) << c.zoom;
        if (c.badge) {
            auto* text = dynamic_cast<Gtk::Label*>(bar().zoomBadge().get_child());
            ASSERT_TRUE(text);
            EXPECT_EQ(std::string(text->get_text()), c.badge);
        }
    }

    // While editing neither badge nor star shows.
    state->focusAddressBar();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bar().isFocused(); }, 5s));
    // is_drawable also requires the widget to be mapped. The badge's own visible flag may still be
    // set while a hidden parent keeps it off the screen.
    EXPECT_FALSE(bar().zoomBadge().is_drawable());
    EXPECT_FALSE(bar().bookmarkStar().is_drawable());
    ASSERT_TRUE(press("Escape", [&] { return !bar().isFocused(); }));

    // Pressing the badge brings the page back to actual size.
    ASSERT_TRUE(bar().zoomBadge().get_visible());
    // Emits the button's signal directly, so this covers the handler and not the pointer's way to
    // it.
    g_signal_emit_by_name(bar().zoomBadge().gobj(), "clicked");
    EXPECT_EQ(tab->webView()->pageZoom(), 1.0);
    EXPECT_FALSE(bar().zoomBadge().get_visible());
}

TEST_F(AddressBarGui, StarShowsOnlyForAnExactBookmarkedAddress) {
    ASSERT_NO_FATAL_FAILURE(open("https://a.test/page"));
    auto& star = bar().bookmarkStar();
    EXPECT_EQ(star.symbol(), "bookmark");

    bookmark("https://a.test/page", "A page");
    // Read with no main loop run in between: raising the revision has to update the star at once.
    EXPECT_EQ(star.symbol(), "bookmark.fill");
    EXPECT_TRUE(star.isActive());

    // Another text for the same page, and a folder row with an address, do not count.
    bookmark("https://folder.test/", "A folder", true);
    // The first two differ from the bookmark only by a trailing slash or a query, which shows that
    // addresses are compared exactly. The third is stored, but on a folder.
    for (const char* address : {"https://a.test/page/", "https://a.test/page?x=1", "https://folder.test/"}) {
        tab->load(url(address), true);
        EXPECT_EQ(star.symbol(), "bookmark") << address;
        EXPECT_FALSE(star.isActive()) << address;
    }
    tab->load(url("https://a.test/page"), true);
    EXPECT_EQ(star.symbol(), "bookmark.fill");

    // The star opens the bookmark editor.
    EXPECT_TRUE(star.is_sensitive());
    g_signal_emit_by_name(star.gobj(), "clicked");
    EXPECT_EQ(state->sheet(), OverlaySheet::bookmarkEditor);
    // Closes the editor again, so that it isn't open over the steps below.
    state->sheet = OverlaySheet::none;

    // Results pages have no star.
    tab->load(url("zododezozod://results?q=tea"), true);
    // On a results page the star is gone rather than empty, and the idle label shows the query
    // "tea" in place of the address.
    EXPECT_FALSE(bar().bookmarkStar().is_drawable());
    EXPECT_EQ(std::string(bar().idleLabel().get_text()), "tea");
}

TEST_F(AddressBarGui, SecurityIndicatorShowsTheSitesConnection) {
    ASSERT_NO_FATAL_FAILURE(open("https://www.example.com/path?q=1"));
    // The idle label keeps host and path but leaves out the scheme and the query.
    EXPECT_EQ(std::string(bar().idleLabel().get_text()), "www.example.com/path");

    tab->security = SecurityState::secure;
    EXPECT_EQ(bar().indicatorSymbol().symbol(), "lock.fill");
    EXPECT_EQ(std::string(bar().securityIndicator().get_tooltip_text()), "Secure connection");
    tab->warnings = std::vector<URLWarning>{URLWarning::mixedScriptHost};
    // The security state is still `secure` here; a warning takes precedence over it and replaces
    // the lock.
    EXPECT_EQ(bar().indicatorSymbol().symbol(), "exclamationmark.triangle.fill");

    bar().securityIndicator().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bar().pageInfoPopover().get_visible(); }, 3s));
    auto* host = dynamic_cast<Gtk::Label*>(
        Glib::wrap(test::findWidgetByName(GTK_WIDGET(bar().pageInfoPopover().gobj()), "page-info-host")));
    ASSERT_TRUE(host);
    // Only the host appears in the popover, without the path that the idle label shows.
    EXPECT_EQ(std::string(host->get_text()), "www.example.com");

    // "Page Information…" closes the popover and opens the page-information panel.
    EXPECT_TRUE(bar().pageInfoButton().is_sensitive());
    g_signal_emit_by_name(bar().pageInfoButton().gobj(), "clicked");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bar().pageInfoPopover().get_visible(); }, 3s));
    EXPECT_EQ(state->rightPanel(), RightPanel::pageInfo);
    state->rightPanel = RightPanel::none;

    // Without a security state the indicator focuses the field instead.
    tab->security = SecurityState::none;
    // The warnings have to be emptied as well, since those set earlier stay on the tab when only
    // the security state changes.
    tab->warnings = std::vector<URLWarning>();
    EXPECT_EQ(bar().indicatorSymbol().symbol(), "magnifyingglass");
    // The same activation that opened the popover above now focuses the field, so the choice is
    // made from the tab's state at the time of the press.
    bar().securityIndicator().activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return bar().isFocused(); }, 3s));
    EXPECT_FALSE(bar().pageInfoPopover().get_visible());
}
