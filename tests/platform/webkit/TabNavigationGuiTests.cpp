/*
 * Drives complete browser tabs against a local HTTP server and checks what each navigation leaves
 * behind: history rows, zoom, errors, crash state and the reader article. The pages are registered
 * in the fixture's constructor, before a test makes its tab. Loads, failures and crashes are
 * reported through the main loop, so a test acts on the tab, runs the loop until the expected
 * state appears, and only then checks the rest.
 */
#include "library/HistoryStore.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "tabs/ReaderArticle.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

class TabNavigationGui : public TabGuiFixture {
protected:
    // Each paragraph of the story has 92 characters, 736 in all, which is well over the 400 the
    // reader script wants from a container. The short page has a single sentence.
    TabNavigationGui() {
        std::string article = "<!doctype html><title>Story</title><meta name='author' content='A. Writer'><article>";
        for (int i = 0; i < 8; ++i)
            article += "<p>Paragraph " + std::to_string(i) + " of the story, long enough to be worth reading in "
                       "the reader view of the browser.</p>";
        serve("/story", article + "</article>");
        serve("/short", "<!doctype html><title>Short</title><p>Too short to read.</p>");
    }

    std::vector<HistoryEntry> history() {
        // The list is read only after the mirror has loaded, so the counts in the tests do not
        // depend on how fast that happens.
        profile->history->waitUntilMirrorLoaded();
        return profile->history->listEntries("", 100);
    }
};

}  // namespace

TEST_F(TabNavigationGui, ACommittedPageIsRecordedAndZoomedAsItsSite) {
    // The zoom is stored under the host alone, without the server's port, and before the tab
    // exists, so the first load already has to apply it.
    profile->permissions->setZoom(1.5, "127.0.0.1");
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/story")));
    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, server.url("/story"));
    EXPECT_EQ(environment.syncRequests, std::vector<double>{12.0});
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(*tab)), 1.5);
    EXPECT_FALSE(tab->certificate()) << "plain http has no certificate";
}

TEST_F(TabNavigationGui, AFailedLoadShowsTheAddressThatFailed) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/story")));
    // A port nothing listens on any more.
    std::string gone;
    {
        // The server lives only in this block. Its port was really in use a moment ago and is
        // closed again by the time the tab tries it.
        LoopbackServer closed;
        gone = closed.url("/gone");
    }
    tab->load(*Url::parse(gone), true);
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->error().has_value(); }));
    EXPECT_EQ(tab->error()->kind, PageError::Kind::connection) << tab->error()->domain << " " << tab->error()->code;
    EXPECT_EQ(tab->error()->url, Url::parse(gone));
    // The error can be set while WebKit is still ending the load, so the address, the loading flag
    // and the history are checked after the view has come to rest.
    runMainLoopUntil([&] { return !webkit_web_view_is_loading(viewOf(*tab)); });
    EXPECT_EQ(tab->url(), Url::parse(gone));
    EXPECT_FALSE(tab->isLoading());
    EXPECT_EQ(history().size(), 1u) << "WebKit shows no error page of its own, so nothing more commits";
}

TEST_F(TabNavigationGui, AnUntrustedCertificateEndsTheLoadWithATLSError) {
    LoopbackServer secure(LoopbackServer::Scheme::Https);
    secure.get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/html"); });
    auto tab = makeTab();
    tab->load(*Url::parse(secure.url("/")), true);
    show(*tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->error().has_value(); }));
    EXPECT_EQ(tab->error()->kind, PageError::Kind::tls);
    EXPECT_EQ(tab->error()->url, Url::parse(secure.url("/")));
    // The server would answer with a page, but the load ends before anything commits, so no row is
    // written.
    EXPECT_TRUE(history().empty());
}

TEST_F(TabNavigationGui, AKilledWebProcessLeavesTheTabCrashedUntilReloaded) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/story")));
    webkit_web_view_terminate_web_process(viewOf(*tab));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->crashed(); }));
    EXPECT_EQ(tab->crashCount(), 1);
    EXPECT_FALSE(tab->isLoading());

    tab->reload(false);
    // Checked without running the main loop: the call to reload() itself clears the flag, not the
    // page that arrives later.
    EXPECT_FALSE(tab->crashed());
    // The first load and the reload make two requests, which shows that the page was fetched
    // again.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/story").size() == 2; }));
    ASSERT_TRUE(waitForPage(*tab, server.url("/story")));
    EXPECT_FALSE(tab->crashed());
    // Reloading clears the crashed flag but keeps the count.
    EXPECT_EQ(tab->crashCount(), 1);
}

TEST_F(TabNavigationGui, TheReaderEntersAndLeavesOnARealPage) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/story")));
    // Stays empty until the callback runs, which tells "no answer yet" apart from a refusal.
    std::optional<bool> answer;
    tab->loadReaderArticle([&](bool entered) { answer = entered; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    ASSERT_TRUE(tab->readerArticle());
    EXPECT_EQ(tab->readerArticle()->title, "Story");
    EXPECT_EQ(tab->readerArticle()->byline, "A. Writer");
    EXPECT_EQ(tab->readerArticle()->blocks.size(), 8u);

    answer.reset();
    tab->loadReaderArticle([&](bool entered) { answer = entered; });
    // Leaving needs no wait, as the callback has run before the call returns. It answers true here
    // as well, so only readerArticle() tells entering from leaving.
    EXPECT_EQ(answer, true);
    EXPECT_FALSE(tab->readerArticle());

    ASSERT_TRUE(loadAndWait(*tab, server.url("/short")));
    answer.reset();
    tab->loadReaderArticle([&](bool entered) { answer = entered; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(tab->readerArticle());
}
