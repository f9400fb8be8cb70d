/*
 * Works the sheets for bookmarks, clearing history, saving sessions and the user agent over pages
 * from the fixture's HTTP server, and checks the stores, the settings and the requests received. A
 * test opens a sheet with performCommand() or by assigning state.sheet, then takes its view from
 * shownSheet() and fills in widgets by name. The default button, Return, Escape or closing the
 * window ends the sheet, and sheetGone() waits for that. Each newly opened sheet needs a new
 * shownSheet() call, as references to the previous one are out of date. The member state belongs
 * to the ordinary window; private windows opened by a test have their own.
 */
#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "app/WebsiteDataStore.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/UserAgent.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/sheets/SheetContent.hpp"
#include "views/sheets/SheetView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionStore.hpp"

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/textview.h>

#include <fstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The script writes a localStorage entry beside the cookie from the response header, so a visit
// leaves two kinds of site data.
constexpr const char* kCookiePage =
    "<html><head><title>Cookies</title></head><body>"
    "<script>localStorage.setItem('kept', 'yes');</script></body></html>";

class SheetsGui : public LiveWindowFixture {
protected:
    std::shared_ptr<BrowserWindowController> controller = openWindow();
    // Bound through controller, so it has to be declared after it; the controller is held for the
    // whole test.
    BrowserWindowState& state = *controller->state();

    SheetsGui() {
        // path + 1 skips the slash, so "/a" gets the title "Page a".
        for (const char* path : {"/a", "/b", "/c"})
            serve(path, std::string("<html><head><title>Page ") + (path + 1) + "</title></head><body>x</body></html>");
        server.get("/cookie", [](const httplib::Request&, httplib::Response& res) {
            // Max-Age makes this a cookie with a lifetime of an hour instead of one that ends with
            // the session, and Path=/ makes it valid for the whole host.
            res.set_header("Set-Cookie", "session=1; Max-Age=3600; Path=/");
            res.set_content(kCookiePage, "text/html");
        });
        // Only the request matters here: the server keeps its headers, and
        // userAgentOfLastRequest() reads them.
        server.get("/ua", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>Agent</title></head><body>ua</body></html>", "text/html");
        });
    }

    static SheetContent& sheets(BrowserWindowController& window) { return window.rootView()->sheets(); }
    // Waits until the window shows its sheet on screen.
    SheetView& shownSheet(BrowserWindowController& window) {
        const bool shown = runMainLoopUntil([&] {
            auto* sheet = sheets(window).window();
            return sheet && sheet->get_mapped();
        });
        EXPECT_TRUE(shown);
        // The function returns a reference and has nothing to return without a sheet. The
        // exception ends the test as failed instead of letting it go on.
        if (!shown) throw std::runtime_error("no sheet on screen");
        return *sheets(window).view();
    }
    // The two expectations tell a missing name from a widget of another type. W has to match the
    // widget's gtkmm type or a base of it.
    template <typename W>
    static W& named(SheetView& sheet, const char* name) {
        GtkWidget* widget = findWidgetByName(GTK_WIDGET(sheet.gobj()), name);
        EXPECT_TRUE(widget) << name;
        auto* typed = dynamic_cast<W*>(Glib::wrap(widget));
        EXPECT_TRUE(typed) << name;
        return *typed;
    }
    static std::string heading(SheetView& sheet) { return named<Gtk::Label>(sheet, "sheet-heading").get_text(); }
    // Emits the signal directly, so it works for buttons in a popover that was never opened. It
    // also fires on an insensitive button, so tests that care check get_sensitive() themselves.
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    // Waits until the sheet window is gone and the state names no sheet.
    bool sheetGone(BrowserWindowController& window) {
        // Both conditions are needed, because the window and the state's value may not change at
        // the same moment.
        return runMainLoopUntil(
            [&] { return !sheets(window).window() && window.state()->sheet() == OverlaySheet::none; });
    }

    // The store answers through a callback, so the optional separates "no answer yet" from an
    // empty list. If no answer comes, the failure is recorded and an empty list returned.
    std::vector<HTTPCookie> cookies(ProfileContext& profile) {
        std::optional<std::vector<HTTPCookie>> got;
        profile.dataStore->fetchCookies([&](std::vector<HTTPCookie> all) { got = std::move(all); });
        EXPECT_TRUE(runMainLoopUntil([&] { return got.has_value(); }));
        return got.value_or(std::vector<HTTPCookie>{});
    }
    // Cookies reach and leave the store some time after the page or sheet is done, so this asks
    // again until the count fits. On a timeout it returns the last list, so the caller's assertion
    // shows the actual count.
    std::vector<HTTPCookie> cookiesAfterChange(ProfileContext& profile, size_t expectedCount) {
        std::vector<HTTPCookie> last;
        runMainLoopUntil([&] {
            last = cookies(profile);
            return last.size() == expectedCount;
        });
        return last;
    }
    // Returns an empty string both when the path was never requested and when the last request had
    // no such header.
    std::string userAgentOfLastRequest(const std::string& path) {
        const auto requests = server.requestsTo(path);
        if (requests.empty()) return "";
        return requests.back().headers.get("User-Agent").value_or("");
    }
};

// Adds a bookmark for /a, abandons an edit of it, then adds one for /b. If the abandoned edit left
// its bookmark behind, the last step would open as "Edit Bookmark" and overwrite A.
TEST_F(SheetsGui, EditorClosedByTheWindowManagerLeavesNoBookmarkForTheNextPage) {
    auto& bookmarks = *state.profile->bookmarks;
    openPage(*controller, "/a");
    ASSERT_TRUE(state.canPerformCommand(CommandID::addBookmark));
    state.performCommand(CommandID::addBookmark);
    ASSERT_EQ(state.sheet(), OverlaySheet::bookmarkEditor);
    ASSERT_TRUE(sheets(*controller).window());
    auto& adding = shownSheet(*controller);
    EXPECT_EQ(heading(adding), "Add Bookmark");
    EXPECT_EQ(std::string(named<Gtk::Entry>(adding, "bookmark-address").get_text()), server.url("/a"));
    named<Gtk::Entry>(adding, "bookmark-title").set_text("A");
    // Return is the default button: Save.
    ASSERT_TRUE(pressKeys(sheets(*controller).window()->gobj(), "Return"));
    ASSERT_TRUE(sheetGone(*controller));
    const auto saved = bookmarks.fetch("SELECT * FROM bookmarks WHERE url = ?", {server.url("/a")});
    ASSERT_EQ(saved.size(), 1u);
    // A copy of the whole record, compared field by field with the stored one at the end.
    const Bookmark a = saved.front();
    EXPECT_EQ(a.title, "A");

    // A bookmark row opens the editor on A; the window manager closes it.
    state.editingBookmark = a;
    state.sheet = OverlaySheet::bookmarkEditor;
    auto& editing = shownSheet(*controller);
    EXPECT_EQ(heading(editing), "Edit Bookmark");
    named<Gtk::Entry>(editing, "bookmark-title").set_text("Meant for page b");
    // Takes the same path as a window manager's close request, past the sheet's own buttons.
    sheets(*controller).window()->close();
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_FALSE(state.editingBookmark());

    // Add Bookmark (Ctrl+D) on another page adds a bookmark for that page; A
    // stays as it was. This fixture has no application menu, so the command
    // is run as its shortcut would run it.
    openPage(*controller, "/b");
    state.performCommand(CommandID::addBookmark);
    auto& next = shownSheet(*controller);
    EXPECT_EQ(heading(next), "Add Bookmark");
    EXPECT_EQ(std::string(named<Gtk::Entry>(next, "bookmark-address").get_text()), server.url("/b"));
    click(next.defaultButton());
    ASSERT_TRUE(sheetGone(*controller));
    // Looked up by id and not by address, so a changed address or title on A would show up in the
    // comparison.
    const auto after = bookmarks.fetch("SELECT * FROM bookmarks WHERE id = ?", {a.id});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front(), a);
    EXPECT_EQ(bookmarks.fetch("SELECT * FROM bookmarks WHERE url = ?", {server.url("/b")}).size(), 1u);
}

TEST_F(SheetsGui, EscapeCancelsAndAnAddressWithoutSchemeCannotBeSaved) {
    openPage(*controller, "/c");
    state.performCommand(CommandID::addBookmark);
    auto& sheet = shownSheet(*controller);
    auto& address = named<Gtk::Entry>(sheet, "bookmark-address");
    // The sheet starts with the address of the open page, which can be saved; the button then
    // follows each change of the text.
    EXPECT_TRUE(sheet.defaultButton().get_sensitive());
    address.set_text("example.com");
    EXPECT_FALSE(sheet.defaultButton().get_sensitive());
    address.set_text("https://example.com/");
    EXPECT_TRUE(sheet.defaultButton().get_sensitive());

    // Cancelling still raises the revision by exactly one, though the table stays empty.
    const int revision = state.bookmarksRevision();
    ASSERT_TRUE(pressKeys(sheets(*controller).window()->gobj(), "Escape"));
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_EQ(state.bookmarksRevision(), revision + 1);
    EXPECT_TRUE(state.profile->bookmarks->fetch("SELECT * FROM bookmarks").empty());
}

TEST_F(SheetsGui, ClearingWithSiteDataRemovesThePagesCookie) {
    openPage(*controller, "/cookie");
    ASSERT_EQ(cookiesAfterChange(*state.profile, 1).size(), 1u);
    ASSERT_GE(state.profile->history->countEntries(), 1);

    // All history takes the remove-everything path: the cookie goes.
    state.performCommand(CommandID::clearHistory);
    auto& all = shownSheet(*controller);
    // The first range is preselected. Index 3 below is all history.
    EXPECT_EQ(named<Gtk::DropDown>(all, "clear-history-range").get_selected(), 0u);
    // The explanation follows the check box: it speaks of the list alone until site data is
    // included, then warns of being signed out.
    EXPECT_EQ(std::string(named<Gtk::Label>(all, "clear-history-explanation").get_text()),
              "Only the list of visited pages is removed. This cannot be undone.");
    named<Gtk::DropDown>(all, "clear-history-range").set_selected(3);
    named<Gtk::CheckButton>(all, "clear-history-site-data").set_active(true);
    EXPECT_NE(std::string(named<Gtk::Label>(all, "clear-history-explanation").get_text()).find("signed out"),
              std::string::npos);
    click(all.defaultButton());
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_EQ(state.profile->history->countEntries(), 0);
    EXPECT_TRUE(state.toast().has_value());
    EXPECT_TRUE(cookiesAfterChange(*state.profile, 0).empty());

    // A dated range asks the engine for a span back from now; it clears the
    // history of that span and finishes without taking the sheet down with it.
    openPage(*controller, "/cookie");
    // The first half emptied the history, so this entry comes from the visit just made.
    ASSERT_GE(state.profile->history->countEntries(), 1);
    state.performCommand(CommandID::clearHistory);
    auto& hour = shownSheet(*controller);
    // The range is left on its first entry. The visit is moments old and falls within that span,
    // so the count below drops to 0.
    named<Gtk::CheckButton>(hour, "clear-history-site-data").set_active(true);
    click(hour.defaultButton());
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_EQ(state.profile->history->countEntries(), 0);
    EXPECT_TRUE(state.toast().has_value());
}

// Both windows load the same page, so each profile ends up with its own cookie and visit. Clearing
// everything in the private window must leave the ordinary counts as they were.
TEST_F(SheetsGui, APrivateWindowClearsOnlyItsOwnHistoryAndData) {
    openPage(*controller, "/cookie");
    ASSERT_EQ(cookiesAfterChange(*state.profile, 1).size(), 1u);
    auto privateWindow = openWindow(true);
    auto& privateState = *privateWindow->state();
    openPage(*privateWindow, "/cookie");
    ASSERT_EQ(cookiesAfterChange(*privateState.profile, 1).size(), 1u);
    const int64_t ordinaryVisits = state.profile->history->countEntries();
    ASSERT_GE(ordinaryVisits, 1);

    privateState.performCommand(CommandID::clearHistory);
    auto& sheet = shownSheet(*privateWindow);
    named<Gtk::DropDown>(sheet, "clear-history-range").set_selected(3);
    named<Gtk::CheckButton>(sheet, "clear-history-site-data").set_active(true);
    click(sheet.defaultButton());
    ASSERT_TRUE(sheetGone(*privateWindow));

    EXPECT_TRUE(cookiesAfterChange(*privateState.profile, 0).empty());
    EXPECT_EQ(privateState.profile->history->countEntries(), 0);
    // Read once without polling, because the private cookie has already been seen to be gone.
    EXPECT_EQ(cookies(*state.profile).size(), 1u);
    EXPECT_EQ(state.profile->history->countEntries(), ordinaryVisits);
}

TEST_F(SheetsGui, SaveSessionFromAPrivateWindowSavesOnlyOrdinaryWindows) {
    openPage(*controller, "/a");
    openPage(*controller, "/b");
    auto privateWindow = openWindow(true);
    openPage(*privateWindow, "/c");

    // Opened from the private window on purpose: the sheet has to gather the ordinary windows and
    // not the one it belongs to.
    privateWindow->state()->sheet = OverlaySheet::saveSession;
    auto& sheet = shownSheet(*privateWindow);
    // The ordinary window's own first tab and the two pages.
    const size_t ordinaryTabs = state.tabs().size();
    ASSERT_EQ(ordinaryTabs, 3u);
    const std::string counts = named<Gtk::Label>(sheet, "save-session-counts").get_text();
    EXPECT_EQ(counts, "1 windows and 3 tabs will be saved. Private windows are never included.");
    auto& name = named<Gtk::Entry>(sheet, "save-session-name");
    EXPECT_TRUE(std::string(name.get_text()).starts_with("Session of "));
    // A name made only of blanks counts as no name, so the session is stored as "Untitled
    // session".
    name.set_text("   ");
    click(sheet.defaultButton());
    ASSERT_TRUE(sheetGone(*privateWindow));
    EXPECT_EQ(privateWindow->state()->toast(), "Session saved.");

    const auto sessions = environment->sessionStore().namedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().name, "Untitled session");
    EXPECT_EQ(sessions.front().tabCount, 3);
    // Loads the session back from the store, so the checks cover what was saved and not only the
    // counts in the list.
    const auto stored = environment->sessionStore().loadNamed(sessions.front());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->windows.size(), 1u);
    for (const auto& tab : stored->windows.front().tabs) EXPECT_NE(tab.url, server.url("/c"));
}

TEST_F(SheetsGui, ASavedFolderThatIsAFileIsReported) {
    openPage(*controller, "/a");
    const auto saved = root / "Sessions" / "Saved";
    // Only the parent is created as a directory. A regular file then takes the name Saved, so the
    // store cannot put a session inside it.
    std::filesystem::create_directories(saved.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the sheet opens.
    std::ofstream(saved) << "a file where the folder belongs";
    state.sheet = OverlaySheet::saveSession;
    shownSheet(*controller);
    ASSERT_TRUE(pressKeys(sheets(*controller).window()->gobj(), "Return"));
    // The sheet closes on failure as well, and the toast is what tells the user.
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_EQ(state.toast(), "The session could not be saved.");
}

TEST_F(SheetsGui, UserAgentPresetReachesTheServerAndDefaultBringsBackTheEngines) {
    auto tab = openPage(*controller, "/ua");
    // Taken from a real request instead of being written out here, so the test does not depend on
    // the engine's version.
    const std::string engineDefault = userAgentOfLastRequest("/ua");
    ASSERT_TRUE(engineDefault.ends_with(kUserAgentApplicationName)) << engineDefault;
    // Applying the sheet has to reload the page by itself. Waiting for more requests than this
    // keeps the header check from reading the earlier request.
    const size_t before = server.requestsTo("/ua").size();

    state.performCommand(CommandID::changeUserAgent);
    auto& sheet = shownSheet(*controller);
    // The same text is expected in the field, in the settings and in the request header, so it has
    // to pass through all three unchanged.
    const char* firefox = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:132.0) Gecko/20100101 Firefox/132.0";
    bool picked = false;
    // The preset buttons are found in the popover's widget tree, without opening the menu.
    for (auto* button : descendants<Gtk::Button>(*named<Gtk::MenuButton>(sheet, "user-agent-presets").get_popover()))
        if (button->get_label() == "Firefox (macOS)") {
            click(*button);
            picked = true;
        }
    ASSERT_TRUE(picked);
    EXPECT_EQ(std::string(named<Gtk::TextView>(sheet, "user-agent-field").get_buffer()->get_text()), firefox);
    click(sheet.defaultButton());
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_EQ(environment->settings().customUserAgent, firefox);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/ua").size() > before; }));
    ASSERT_TRUE(waitForPage(*tab, server.url("/ua")));
    EXPECT_EQ(userAgentOfLastRequest("/ua"), firefox);

    // Default (Quarn Browser) empties the text and brings back the engine's own.
    const size_t second = server.requestsTo("/ua").size();
    state.performCommand(CommandID::changeUserAgent);
    auto& again = shownSheet(*controller);
    // The sheet opens with the stored agent, so the preset below has a text to replace.
    EXPECT_EQ(std::string(named<Gtk::TextView>(again, "user-agent-field").get_buffer()->get_text()), firefox);
    for (auto* button : descendants<Gtk::Button>(*named<Gtk::MenuButton>(again, "user-agent-presets").get_popover()))
        if (button->get_label() == "Default (Quarn Browser)") click(*button);
    click(again.defaultButton());
    ASSERT_TRUE(sheetGone(*controller));
    // An empty setting means the engine's own agent, which the next request confirms.
    EXPECT_EQ(environment->settings().customUserAgent, "");
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/ua").size() > second; }));
    EXPECT_EQ(userAgentOfLastRequest("/ua"), engineDefault);
}

TEST_F(SheetsGui, APastedUserAgentWithALineBreakCannotBeApplied) {
    openPage(*controller, "/ua");
    state.performCommand(CommandID::changeUserAgent);
    auto& sheet = shownSheet(*controller);
    auto& field = named<Gtk::TextView>(sheet, "user-agent-field");
    auto& note = named<Gtk::Label>(sheet, "user-agent-note");
    EXPECT_FALSE(note.get_visible());

    // The break lies inside the text, where trimming the ends cannot remove it. Applying is
    // blocked and the note explains why.
    field.get_buffer()->set_text("Agent/1.0\nX-Injected: yes");
    EXPECT_FALSE(sheet.defaultButton().get_sensitive());
    EXPECT_TRUE(note.get_visible());
    EXPECT_FALSE(std::string(note.get_text()).empty());
    // Neither Return in the field nor the dialog's default applies it.
    field.grab_focus();
    ASSERT_TRUE(pressKeys(sheets(*controller).window()->gobj(), "Return"));
    // Lets a Return that was accepted by mistake take effect before the checks; otherwise they
    // could pass too early.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(state.sheet(), OverlaySheet::userAgent);
    EXPECT_EQ(environment->settings().customUserAgent, "");

    // Blanks and line breaks at the ends are trimmed away, and then it applies.
    field.get_buffer()->set_text("\n  Agent/1.0  \n");
    // Checked before the click, because click() would fire an insensitive button too.
    EXPECT_TRUE(sheet.defaultButton().get_sensitive());
    EXPECT_FALSE(note.get_visible());
    click(sheet.defaultButton());
    ASSERT_TRUE(sheetGone(*controller));
    EXPECT_EQ(environment->settings().customUserAgent, "Agent/1.0");
}

}  // namespace
