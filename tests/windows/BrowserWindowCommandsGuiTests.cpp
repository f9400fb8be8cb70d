/*
 * Runs window commands against real WebKit pages in GTK windows: find, opening files, PNG and PDF
 * output, moving a tab and printing. The fixture joins a window state, whose tabs come from a
 * WebKit-backed environment, to a ShownWindow that displays the selected tab. ShownWindow does not
 * follow the state by itself, so a test calls refresh() after the selection changes. Most results
 * arrive through the main loop, so tests run it until a condition holds instead of checking at
 * once.
 */
#include "windows/BrowserWindowState.hpp"

#include "base/Files.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace quarn;
using namespace quarn::test;

namespace {

// The window environment with real WebKit tabs of the fixture's profile.
class WebKitWindowEnvironment : public FakeWindowEnvironment {
public:
    // Keeps references only, so the platform and the engine must outlive this environment.
    WebKitWindowEnvironment(TabPlatform& tabs, EngineEnvironment& engine) : tabs_(tabs), engine_(engine) {}

    // Only the making of tabs is replaced here; the rest of the environment stays the fake one.
    std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) override {
        return BrowserTab::create(std::move(profile), engine_, tabs_, id);
    }

private:
    TabPlatform& tabs_;
    EngineEnvironment& engine_;
};

// A GTK window showing the selected tab of a window state, as the window's
// views do.
class ShownWindow {
public:
    explicit ShownWindow(std::shared_ptr<BrowserWindowState> state) : state(std::move(state)) {
        window_ = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 800, 500);
        // Presented at once, because the web view gets its size only from a window that is on
        // screen.
        gtk_window_present(GTK_WINDOW(window_));
    }
    // GTK keeps its own reference to a toplevel window, so it stays until it is destroyed
    // explicitly.
    ~ShownWindow() { gtk_window_destroy(GTK_WINDOW(window_)); }

    // Puts the selected tab's web view into the window.
    void refresh() {
        auto tab = state->selectedTab();
        // A tab without a web view leaves the window's previous child in place.
        if (!tab || !tab->webView()) return;
        auto& page = TabGuiFixture::pageOf(*tab);
        if (gtk_widget_get_parent(page.widget()) == window_) return;
        // A GTK widget can have only one parent. A view that comes from another window must leave
        // it before it can be set as the child here.
        page.removeFromParent();
        gtk_window_set_child(GTK_WINDOW(window_), page.widget());
    }
    bool shows(const BrowserTab& tab) const {
        return gtk_widget_get_parent(TabGuiFixture::pageOf(tab).widget()) == window_;
    }

    std::shared_ptr<BrowserWindowState> state;

private:
    GtkWidget* window_ = nullptr;
};

class CommandGuiTest : public TabGuiFixture {
protected:
    WebKitWindowEnvironment windows{platform, environment};
    // Member order matters: open() uses `windows`, and `shown` below needs `state`.
    std::shared_ptr<BrowserWindowState> state = open();
    std::unique_ptr<ShownWindow> shown = std::make_unique<ShownWindow>(state);

    // The GTK window goes first, then the tabs, while the base fixture's platform and engine still
    // exist. Tearing down each listed window also covers those a test opened itself.
    ~CommandGuiTest() override {
        shown.reset();
        for (auto& window : windows.windows) window->tearDownTabs();
        windows.windows.clear();
    }

    std::shared_ptr<BrowserWindowState> open() {
        auto made = BrowserWindowState::create(windows, profile);
        windows.windows.push_back(made);
        return made;
    }
    // Opens the address selected and waits until it has loaded and is shown.
    std::shared_ptr<BrowserTab> openAndWait(const std::string& address) {
        auto tab = state->openTab(*Url::parse(address), true, nullptr, nullptr);
        // The view goes into the window before the wait, so the page loads while it is on screen.
        shown->refresh();
        EXPECT_TRUE(waitForPage(*tab, address)) << address;
        return tab;
    }
    bool waitForToast(const std::string& text) {
        return runMainLoopUntil([&] { return state->toast() == text; });
    }
};

// The text holds "needle" once and in lower case, and it holds "hay" but not "haystack"; the find
// test depends on both.
constexpr const char* kPage =
    "<html><head><title>Page</title></head><body style='background:#3a6'>"
    "<p>Hay, hay and a needle in the hay.</p></body></html>";

}  // namespace

TEST_F(CommandGuiTest, FindNextAndPreviousSetFindFound) {
    serve("/page", kPage);
    openAndWait(server.url("/page"));

    // Upper case on purpose: the page has only "needle", so a match shows that the search ignores
    // case.
    state->findQuery = "NEEDLE";
    state->performCommand(CommandID::findNext);
    EXPECT_TRUE(state->findVisible());
    ASSERT_TRUE(runMainLoopUntil([&] { return state->findFound().has_value(); }));
    EXPECT_EQ(state->findFound(), true);

    state->findQuery = "haystack";
    state->performCommand(CommandID::findPrevious);
    // Waits for an explicit false. Neither an empty value, meaning no answer yet, nor the true of
    // the first search can end the wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return state->findFound() == false; }));
}

TEST_F(CommandGuiTest, ThreeChosenFilesReuseTheBlankTabAndTheLastIsInFront) {
    const auto html = folder / "one.html";
    const auto text = folder / "two.txt";
    const auto json = folder / "three.json";
    std::ofstream(html) << "<title>One</title><p>one";
    std::ofstream(text) << "two";
    std::ofstream(json) << "{\"three\": 3}";

    auto blank = state->openTab(std::nullopt, true, nullptr, nullptr);
    // The first file takes over the blank tab and the other two get new ones, which makes three
    // tabs and not four.
    state->openChosenFiles({html, text, json});

    ASSERT_EQ(state->tabs().size(), 3u);
    EXPECT_EQ(state->tabs()[0], blank);
    EXPECT_EQ(state->selectedTabID(), state->tabs()[2]->id);
    shown->refresh();
    EXPECT_TRUE(waitForPage(*blank, "file://" + html.string()));
    EXPECT_TRUE(waitForTitle(*blank, "One"));
    EXPECT_TRUE(waitForPage(*state->tabs()[2], "file://" + json.string()));
}

TEST_F(CommandGuiTest, TheCaptureIsAPNGOfTheVisiblePageAtTheViewsSize) {
    serve("/page", kPage);
    auto tab = openAndWait(server.url("/page"));
    auto* view = viewOf(*tab);
    // The view has no useful size until GTK has laid out the window, and the capture is compared
    // with that size below.
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_width(GTK_WIDGET(view)) > 100; }));

    const auto destination = folder / "capture.png";
    state->writePagePNG(destination, tab->webView());
    ASSERT_TRUE(waitForToast("Capture saved.")) << state->toast().value_or("(none)");

    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(destination.c_str(), &error);
    ASSERT_TRUE(texture) << (error ? error->message : "");
    // Widget sizes are in logical pixels and the picture is in device pixels: at a scale factor of
    // 2, a view 800 wide gives a picture 1600 wide.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    EXPECT_EQ(gdk_texture_get_width(texture), gtk_widget_get_width(GTK_WIDGET(view)) * scale);
    EXPECT_EQ(gdk_texture_get_height(texture), gtk_widget_get_height(GTK_WIDGET(view)) * scale);
    g_object_unref(texture);
}

TEST_F(CommandGuiTest, ThePDFIsWrittenWholeOrNotAtAll) {
    serve("/page", kPage);
    auto tab = openAndWait(server.url("/page"));

    // The page is printed to a temporary file first; it is gone once the bytes are read.
    const auto printedFiles = [] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir()))
            if (const auto name = entry.path().filename().string(); name.starts_with("quarn-page-")) names.insert(name);
        return names;
    };
    // Comparing the names before and after, instead of expecting none, allows for files that were
    // there already.
    const auto before = printedFiles();

    const auto destination = folder / "page.pdf";
    state->writePagePDF(destination, tab->webView());
    ASSERT_TRUE(waitForToast("PDF saved.")) << state->toast().value_or("(none)");
    EXPECT_TRUE(files::readWholeFile(destination).bytes.starts_with("%PDF"));
    EXPECT_EQ(printedFiles(), before);

    // A folder that cannot take files: the failure toast, and nothing left behind.
    std::ofstream(folder / "blocked") << "a file, not a folder";
    state->toast = std::nullopt;
    // The parent is a plain file, so the write fails even for a user whom folder permissions would
    // not stop.
    state->writePagePDF(folder / "blocked" / "page.pdf", tab->webView());
    ASSERT_TRUE(waitForToast("The PDF could not be saved.")) << state->toast().value_or("(none)");
    EXPECT_FALSE(std::filesystem::exists(folder / "blocked" / "page.pdf"));
}

TEST_F(CommandGuiTest, AMovedTabKeepsItsLiveWebView) {
    serve("/first", "<title>First</title><p>first");
    serve("/second", "<title>Second</title><p>second");
    serve("/other", "<title>Other</title><p>other");
    // This tab stays behind, so the first window still has one after the move.
    openAndWait(server.url("/other"));
    auto tab = openAndWait(server.url("/first"));
    tab->load(*Url::parse(server.url("/second")), true);
    ASSERT_TRUE(waitForPage(*tab, server.url("/second")));
    // The marker lives only in the running page's script state. A reload or a new web view would
    // lose it, so reading 42 after the move proves that the same page is still alive.
    EXPECT_EQ(evaluateInPage(*tab, "window.marker = 42; String(window.marker)"), "42");

    auto* view = viewOf(*tab);
    // Page loads only: the tab may still fetch its icon.
    auto pageLoads = [&] { return server.requestsTo("/first").size() + server.requestsTo("/second").size(); };
    const auto loadsBefore = pageLoads();
    std::unique_ptr<ShownWindow> second;
    // The new window starts with a blank tab. The moved tab must take its place, which is why
    // exactly one tab is expected below.
    windows.windowOpener = [&](const Profile&, bool) {
        auto made = open();
        made->openTab(std::nullopt, true, nullptr, nullptr);
        second = std::make_unique<ShownWindow>(made);
        return made;
    };

    state->performCommand(CommandID::moveTabToNewWindow);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->state->tabs().size(), 1u);
    EXPECT_EQ(second->state->tabs()[0], tab);
    // Refreshing the second window takes the view out of the first, which then shows its remaining
    // tab.
    second->refresh();
    shown->refresh();

    EXPECT_EQ(viewOf(*tab), view);
    EXPECT_TRUE(second->shows(*tab));
    EXPECT_EQ(evaluateInPage(*tab, "String(window.marker)"), "42");
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    ASSERT_TRUE(webkit_back_forward_list_get_back_item(history));
    EXPECT_EQ(std::string(webkit_back_forward_list_item_get_uri(webkit_back_forward_list_get_back_item(history))),
              server.url("/first"));
    EXPECT_EQ(pageLoads(), loadsBefore) << "nothing was loaded again";
    EXPECT_EQ(state->tabs().size(), 1u);
    second.reset();
}

TEST_F(CommandGuiTest, PrintShowsTheDialogOverTheWindowWithoutBlocking) {
    serve("/page", kPage);
    auto tab = openAndWait(server.url("/page"));
    auto handle = std::make_shared<FakeWindowHandle>();
    state->setWindow(handle);

    state->performCommand(CommandID::printPage);  // returns at once
    auto printDialog = [] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            // The list model returns a new reference, which is dropped at once; GTK's own
            // reference keeps the window alive.
            g_object_unref(window);
            if (GTK_IS_PRINT_UNIX_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) return window;
        }
        // The cast gives both returns the same type; a bare nullptr would make the lambda's return
        // type ambiguous.
        return static_cast<GtkWindow*>(nullptr);
    };
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = printDialog()) != nullptr; }));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(viewOf(*tab)))));
    // Cancelling closes the dialog without printing; the wait below gives the main loop time to do
    // it.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(runMainLoopUntil([&] { return printDialog() == nullptr; }));
}
