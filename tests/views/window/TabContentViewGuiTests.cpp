/*
 * Checks what a tab's content view shows in a real window: the split panes, the reader, the error
 * and crash pages, dropped addresses and the banners. Pages come from a loopback server, and the
 * tests drive the tab or the window's state and then look at the widget tree. Changes that depend
 * on a page or on a new layout are waited for in the main loop, while properties set on the tab
 * are expected to show at once. A recurring rule is that covering a page leaves its web view
 * mounted, so tests remember the widget and compare it afterwards.
 */
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruReaderView.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/ReaderArticle.hpp"
#include "views/startpage/ReaderView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/NoticeBanner.hpp"
#include "views/window/PermissionBanner.hpp"
#include "views/window/SplitHeader.hpp"
#include "views/window/TabContentView.hpp"
#include "views/window/WebViewHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

// True for a widget at any depth below the ancestor, but not for the ancestor itself. A null
// widget counts as not inside, so a tab without a web view can be asked about too.
bool isInside(GtkWidget* widget, Gtk::Widget& ancestor) {
    return widget && gtk_widget_is_ancestor(widget, GTK_WIDGET(ancestor.gobj()));
}

// Paragraphs enough for the reader: well over the script's and the model's minimum.
std::string articlePage() {
    std::string html = "<html><head><title>Long Read</title></head><body><article><h1>Long Read</h1>";
    for (int i = 0; i < 6; ++i)
        html += "<p>Paragraph " + std::to_string(i) +
                " of a long article about rivers, the towns along them and the boats that carried "
                "grain and timber down to the sea for three hundred years before the railway came.</p>";
    return html + "</article></body></html>";
}

// Too little text for the reader, so it stands for a page on which the command is refused.
constexpr const char* kShortPage = "<html><head><title>Short</title></head><body><p>Hi.</p></body></html>";

// Fixture with one open window. The root view is borrowed from the window, so it is usable only as
// long as that is held. Content views are looked up anew at each call, since they come and go with
// tabs and splits.
class TabContentGui : public LiveWindowFixture {
protected:
    void SetUp() override {
        window = openWindow();
        ASSERT_TRUE(window);
        state = window->state();
        rootView = window->rootView();
        ASSERT_TRUE(rootView);
    }

    std::vector<TabContentView*> contentViews() { return descendants<TabContentView>(rootView->contentArea()); }
    // Looks once and does not run the main loop; null means that the tab has no view at this
    // moment. waitForContentView() repeats it until there is one.
    TabContentView* contentViewOf(const std::shared_ptr<BrowserTab>& tab) {
        for (auto* view : contentViews())
            if (view->tab() == tab) return view;
        return nullptr;
    }
    // The tab's content view, once the root view shows it.
    TabContentView* waitForContentView(const std::shared_ptr<BrowserTab>& tab) {
        TabContentView* view = nullptr;
        runMainLoopUntil([&] { return (view = contentViewOf(tab)) != nullptr; });
        return view;
    }
    // Emits the drop target's signal directly, which stands in for a drag with the pointer. The
    // result is what the handler returns: true when it took the drop. The value stays with the
    // caller, who has to unset it.
    static bool emitDrop(TabContentView& view, const GValue* value) {
        gboolean accepted = FALSE;
        g_signal_emit_by_name(view.dropTarget()->gobj(), "drop", value, 20.0, 20.0, &accepted);
        return accepted;
    }

    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
    BrowserRootView* rootView = nullptr;
};

}  // namespace

TEST_F(TabContentGui, SplitViewShowsBothPanesUnderTheHeaderAndSwapsThem) {
    serve("/left", "<title>Left</title><p>left");
    serve("/right", "<title>Right</title><p>right");
    serve("/right2", "<title>Right again</title><p>right again");
    auto left = openPage(*window, "/left");
    // Opened without being selected, so the left tab remains the selected one and the right one
    // becomes its partner in the split.
    auto right = openPage(*window, "/right", false);
    state->openSplit(right);

    Gtk::Paned* paned = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto found = descendants<Gtk::Paned>(rootView->contentArea());
        // The assignment is a part of the condition: it keeps the pane widget as soon as there is
        // one and is true because the pointer is not null.
        return !found.empty() && (paned = found.front());
    }));
    // The partner can go back; the selected tab cannot.
    right->load(*Url::parse(server.url("/right2")), true);
    ASSERT_TRUE(waitForPage(*right, server.url("/right2")));
    // The second load gives the right tab a history while the left one has a single page. An
    // enabled Back button in the header can therefore come from the right tab alone.
    ASSERT_TRUE(runMainLoopUntil([&] { return right->canGoBack(); }));
    auto headers = descendants<SplitHeader>(rootView->contentArea());
    ASSERT_EQ(headers.size(), 1u);
    SplitHeader& header = *headers.front();
    EXPECT_EQ(header.tab(), right);
    ASSERT_TRUE(paned->get_start_child() && paned->get_end_child());
    EXPECT_TRUE(isInside(GTK_WIDGET(header.gobj()), *paned->get_end_child()));
    EXPECT_EQ(header.get_height(), 32);

    // Each pane shows its own tab's web view, and only there.
    auto paneShows = [&](Gtk::Widget& pane, const std::shared_ptr<BrowserTab>& tab,
                         const std::shared_ptr<BrowserTab>& other) {
        // Checks both directions, so a pane holding both web views fails as well as one holding
        // the wrong one.
        return isInside(webViewOf(*tab), pane) && !isInside(webViewOf(*other), pane);
    };
    EXPECT_TRUE(paneShows(*paned->get_start_child(), left, right));
    EXPECT_TRUE(paneShows(*paned->get_end_child(), right, left));

    // The header speaks for its own tab, not the selected one.
    EXPECT_TRUE(header.backButton().get_sensitive());
    EXPECT_FALSE(header.forwardButton().get_sensitive());
    EXPECT_EQ(header.placeLabel().get_text(), "127.0.0.1");
    EXPECT_EQ(header.securitySymbol().symbol(), "desktopcomputer");  // a page of this computer

    // Swapping exchanges the two roles: the right tab becomes the selected one and the left its
    // partner.
    header.swapButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return state->selectedTabID() == right->id; }));
    EXPECT_EQ(state->splitTabID(), left->id);
    // The widgets are looked up again, because the swap may have replaced them. From here on the
    // earlier header reference is not to be used. The selected tab is expected in the start pane
    // and the partner, with the header, in the end pane.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto found = descendants<Gtk::Paned>(rootView->contentArea());
        auto now = descendants<SplitHeader>(rootView->contentArea());
        return found.size() == 1 && now.size() == 1 && now.front()->tab() == left &&
               (paned = found.front()) && paneShows(*paned->get_start_child(), right, left) &&
               paneShows(*paned->get_end_child(), left, right);
    }));
    auto swapped = descendants<SplitHeader>(rootView->contentArea()).front();
    // The header now belongs to the left tab, which has nowhere to go back to, although the
    // selected tab has.
    EXPECT_FALSE(swapped->backButton().get_sensitive());

    // Closing the split drops the partner from view and leaves the selected tab, now the right
    // one, filling the content area.
    swapped->closeButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !state->splitTabID().has_value(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return descendants<Gtk::Paned>(rootView->contentArea()).empty(); }));
    EXPECT_TRUE(isInside(webViewOf(*right), rootView->contentArea()));
}

TEST_F(TabContentGui, ReaderCoversTheMountedWebViewAndUnreadablePagesAreRefused) {
    serve("/article", articlePage());
    serve("/short", kShortPage);
    auto tab = openPage(*window, "/article");
    TabContentView* view = waitForContentView(tab);
    ASSERT_TRUE(view);
    // Kept to be compared later: the same pointer after the reader has closed means the page was
    // neither reloaded into nor moved to another web view.
    GtkWidget* webView = webViewOf(*tab);
    ASSERT_TRUE(isInside(webView, *view->webViewHost()));
    EXPECT_EQ(view->webViewHost()->get_opacity(), 1);

    state->performCommand(CommandID::toggleReader);
    // The article is made from the loaded page and arrives later, so the command's effect has to
    // be waited for.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->readerArticle() != nullptr; }));
    auto* reader = dynamic_cast<ReaderView*>(view->readerView());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->reader().titleLabel().get_text(), "Long Read");
    EXPECT_EQ(reader->reader().hostLabel().get_text(), "127.0.0.1");
    // Covered, still mounted, the same web view.
    EXPECT_EQ(view->webViewHost()->get_opacity(), 0);
    // Opacity alone would not show this: the web view must still have the host as its parent and a
    // root, meaning it was hidden from sight but not taken out of the window.
    EXPECT_EQ(gtk_widget_get_parent(webView), GTK_WIDGET(view->webViewHost()->gobj()));
    EXPECT_TRUE(gtk_widget_get_root(webView));

    state->performCommand(CommandID::toggleReader);
    ASSERT_TRUE(runMainLoopUntil([&] { return view->readerView() == nullptr; }));
    EXPECT_EQ(view->webViewHost()->get_opacity(), 1);
    EXPECT_EQ(webViewOf(*tab), webView);

    tab->load(*Url::parse(server.url("/short")), true);
    ASSERT_TRUE(waitForPage(*tab, server.url("/short")));
    state->performCommand(CommandID::toggleReader);
    // The refusal is told through a toast, and waiting for it also ensures that the attempt is
    // over before the reader is checked to be absent.
    ASSERT_TRUE(runMainLoopUntil([&] { return state->toast().has_value(); }));
    EXPECT_EQ(state->toast(), "Reader view is not available for this page.");
    EXPECT_EQ(tab->readerArticle(), nullptr);
    EXPECT_EQ(view->readerView(), nullptr);
    state->toast = std::nullopt;
}

TEST_F(TabContentGui, ErrorAndCrashPagesCoverTheWebViewWithoutUnmountingIt) {
    serve("/page", "<title>Page</title><p>page");
    auto tab = openPage(*window, "/page");
    TabContentView* view = waitForContentView(tab);
    ASSERT_TRUE(view);
    GtkWidget* webView = webViewOf(*tab);

    PageError error;
    error.url = Url::parse("https://unreachable.example/");
    error.kind = PageError::Kind::offline;
    // Set directly on the tab, so no failing connection is needed. The checks after it do not run
    // the main loop, which requires the view to follow the property at once.
    tab->error = error;
    ASSERT_TRUE(view->errorPage());
    EXPECT_EQ(view->crashPage(), nullptr);
    EXPECT_EQ(view->webViewHost()->get_opacity(), 0);

    // The error is left in place, so both pages exist together and their order matters.
    tab->crashed = true;
    ASSERT_TRUE(view->crashPage());
    ASSERT_TRUE(view->errorPage());
    // The crash page lies over the error page.
    ASSERT_TRUE(runMainLoopUntil([&] { return view->crashPage()->get_width() > 0; }));
    graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(view->get_width()) / 2,
                                                  static_cast<float>(view->get_height()) / 2);
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(view->gobj()), middle.x, middle.y, GTK_PICK_DEFAULT);
    GtkWidget* crash = GTK_WIDGET(view->crashPage()->gobj());
    // Picking returns the topmost widget at the point, which may be a label or button within the
    // crash page, so its descendants count too.
    EXPECT_TRUE(picked && (picked == crash || gtk_widget_is_ancestor(picked, crash)));

    // Reloading clears both, and the same web view shows again.
    tab->reload(false);
    EXPECT_EQ(view->crashPage(), nullptr);
    EXPECT_EQ(view->errorPage(), nullptr);
    EXPECT_EQ(view->webViewHost()->get_opacity(), 1);
    EXPECT_EQ(webViewOf(*tab), webView);
    EXPECT_EQ(gtk_widget_get_parent(webView), GTK_WIDGET(view->webViewHost()->gobj()));
}

TEST_F(TabContentGui, DroppedAddressesOpenHereOnABlankTabElseInANewSelectedTab) {
    serve("/page", "<title>Page</title><p>page");
    serve("/dropped", "<title>Dropped</title><p>dropped");
    auto page = openPage(*window, "/page");

    // The value owns a copy of the text and is handed over to the caller, who unsets it after the
    // drop.
    auto stringValue = [](const std::string& text) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, text.c_str());
        return value;
    };
    // The boxed file list holds its own references to the files, and the value takes over that
    // list. The temporary list and its references are therefore released here.
    auto fileListValue = [](const std::vector<std::string>& uris) {
        GSList* files = nullptr;
        for (const auto& uri : uris) files = g_slist_append(files, g_file_new_for_uri(uri.c_str()));
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
        g_slist_free_full(files, g_object_unref);
        return value;
    };

    // Refused: nothing changes.
    for (const char* refused : {"ftp://files.example/a.txt", "mailto:someone@example.com", "plain words"}) {
        // Names the refused text in a failure message, since the three rounds share the same
        // checks.
        SCOPED_TRACE(refused);
        TabContentView* view = waitForContentView(page);
        ASSERT_TRUE(view);
        GValue value = stringValue(refused);
        EXPECT_FALSE(emitDrop(*view, &value));
        g_value_unset(&value);
        // The two are the tab the window opened with and the page.
        EXPECT_EQ(state->tabs().size(), 2u);
        EXPECT_EQ(state->selectedTabID(), page->id);
    }

    // Onto a page: a new selected tab, the page left alone; only the first address counts.
    {
        TabContentView* view = waitForContentView(page);
        // Two addresses on separate lines, as a list of links is dropped. The count of three tabs
        // below shows that the second one opened nothing.
        GValue value = stringValue(server.url("/dropped") + "\r\nhttps://second.example/\r\n");
        EXPECT_TRUE(emitDrop(*view, &value));
        g_value_unset(&value);
        ASSERT_EQ(state->tabs().size(), 3u);
        auto opened = state->selectedTab();
        EXPECT_NE(opened, page);
        EXPECT_TRUE(waitForPage(*opened, server.url("/dropped")));
        // The page dropped on must keep its address; only the selection moves on to the new tab.
        EXPECT_EQ(page->url()->absoluteString(), server.url("/page"));
        EXPECT_TRUE(waitForContentView(opened));
    }

    // A file onto a blank tab: loaded in that tab.
    const auto file = root / "dropped.html";
    { std::ofstream(file) << "<title>From a file</title><p>file"; }
    // Without an address the tab shows the start page and has no web view host yet, as checked
    // below.
    auto blank = state->openTab(std::nullopt, true, nullptr, nullptr);
    TabContentView* blankView = waitForContentView(blank);
    ASSERT_TRUE(blankView);
    EXPECT_TRUE(blankView->startPage());
    EXPECT_EQ(blankView->webViewHost(), nullptr);
    const auto tabsBefore = state->tabs().size();
    // Again the second entry is to be ignored. The file's path is absolute, so the address begins
    // with three slashes.
    GValue value = fileListValue({"file://" + file.string(), server.url("/page")});
    EXPECT_TRUE(emitDrop(*blankView, &value));
    g_value_unset(&value);
    // Neither the number of tabs nor the selection changes, so the file went into the blank tab
    // itself.
    EXPECT_EQ(state->tabs().size(), tabsBefore);
    EXPECT_EQ(state->selectedTabID(), blank->id);
    EXPECT_TRUE(waitForPage(*blank, "file://" + file.string()));
    // The blank tab's view now hosts its web view in place of the start page.
    EXPECT_EQ(blankView->startPage(), nullptr);
    ASSERT_TRUE(blankView->webViewHost());
    EXPECT_TRUE(isInside(webViewOf(*blank), *blankView->webViewHost()));
}

TEST_F(TabContentGui, BannersFloatAtTheTopPermissionFirstAndThePageKeepsItsClicks) {
    serve("/page", "<title>Page</title><p>page");
    auto tab = openPage(*window, "/page");
    TabContentView* view = waitForContentView(tab);
    ASSERT_TRUE(view);

    tab->notice = TabNotice{.symbol = "info.circle", .text = "Pop-up blocked."};
    ASSERT_TRUE(dynamic_cast<NoticeBanner*>(view->noticeSlot().child()));
    EXPECT_EQ(view->permissionSlot().child(), nullptr);
    // The empty resolve is enough here, because the test takes the prompt away again without
    // answering it.
    tab->permissionPrompt = PermissionPrompt{.host = "127.0.0.1", .permissions = {SitePermission::camera}, .resolve = {}};
    ASSERT_TRUE(dynamic_cast<PermissionBanner*>(view->permissionSlot().child()));
    // The permission banner comes first, above the notice.
    EXPECT_EQ(view->bannerStack().get_first_child(), &view->permissionSlot());
    EXPECT_EQ(view->permissionSlot().get_next_sibling(), &view->noticeSlot());

    // Another notice replaces the first; the same one changed keeps its place.
    auto* first = view->noticeSlot().child();
    tab->notice = TabNotice{.symbol = "info.circle", .text = "Another."};
    EXPECT_NE(view->noticeSlot().child(), first);

    // The stack takes only its own size: the middle of the page still reaches the web view.
    ASSERT_TRUE(test::waitForFrame(*view));
    const double x = view->get_width() / 2.0, y = view->get_height() / 2.0;
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(view->gobj()), x, y, GTK_PICK_DEFAULT);
    // With both banners up the middle of the view must still hit the web view. A stack stretched
    // over the whole view would be picked instead and keep clicks from the page.
    EXPECT_TRUE(picked && (picked == webViewOf(*tab) || gtk_widget_is_ancestor(picked, webViewOf(*tab))));
    EXPECT_LT(view->bannerStack().get_width(), view->get_width());

    // Clearing the properties has to empty both slots at once, as no main loop runs before the
    // checks.
    tab->notice = std::nullopt;
    tab->permissionPrompt = std::nullopt;
    EXPECT_EQ(view->noticeSlot().child(), nullptr);
    EXPECT_EQ(view->permissionSlot().child(), nullptr);
}
