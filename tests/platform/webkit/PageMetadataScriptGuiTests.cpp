/*
 * Serves a page that exceeds several limits of the metadata reader, loads it in a tab and checks
 * what comes back. The page is built from a fixed head and a few hand-written elements, followed
 * by loops that push headings, links and images past the caps. metadataOf() turns the tab's
 * callback into a return value by running the main loop.
 */
#include "support/gui/GuiTest.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "tabs/PageMetadata.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

class PageMetadataScriptGui : public TabGuiFixture {
protected:
    // An empty result means either that the tab delivered none or that the callback did not come
    // before the main loop gave up.
    std::optional<PageMetadata> metadataOf(BrowserTab& tab) {
        bool done = false;
        std::optional<PageMetadata> result;
        tab.loadPageMetadata([&](std::optional<PageMetadata> m) {
            result = std::move(m);
            done = true;
        });
        runMainLoopUntil([&] { return done; });
        return result;
    }
};

}  // namespace

TEST_F(PageMetadataScriptGui, ReadsThePageWithItsCaps) {
    std::string html =
        "<!doctype html><html lang='de'><head><meta charset='utf-8'><title>Meta page</title>"
        "<meta name='description' content='About this page'>"
        "<link rel='canonical' href='/canonical/path'>"
        "<meta name='robots' content='noindex'><meta name='viewport' content='width=device-width'>"
        "<meta name='generator' content='Hand 1.0'>"
        "<meta property='og:title' content='First'><meta property='og:title' content='Second'>"
        "<meta name='twitter:card' content='" + std::string(600, 's') + "'>"
        "<script>performance.setResourceTimingBufferSize(1000);</script></head><body>"
        "<h1>  Top  </h1><img src='/pixel?n=a' alt='A'><img src='/pixel?n=b'><img src='/pixel?n=c' alt=''>"
        "<a href='/local' rel='next'>Local link</a><a href='https://elsewhere.example/x' aria-label='Label'></a>";
    // With the h1 this makes 71 headings, of which 60 are kept.
    for (int i = 0; i < 70; ++i) html += "<h2>Heading " + std::to_string(i) + "</h2>";
    // With the two written links this makes 512, of which 500 are kept. Each text has 130
    // characters and is cut to 120.
    for (int i = 0; i < 510; ++i) html += "<a href='/l" + std::to_string(i) + "'>" + std::string(130, 't') + "</a>";
    // Each address is distinct, so together with a, b and c there are 513 separate image loads.
    for (int i = 0; i < 510; ++i) html += "<img src='/pixel?n=" + std::to_string(i) + "' alt='p'>";
    html += "</body></html>";
    serve("/meta", html);
    server.get("/pixel", [](const httplib::Request&, httplib::Response& res) {
        // The length is given because the bytes include zeros, at the first of which a plain C
        // string would end.
        static const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
        res.set_content(gif, "image/gif");
    });

    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/meta")));
    auto m = metadataOf(*tab);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, "Meta page");
    EXPECT_EQ(m->lang, "de");
    EXPECT_EQ(m->charset, "UTF-8");
    EXPECT_EQ(m->description, "About this page");
    EXPECT_EQ(m->canonical, "/canonical/path") << "as written, not resolved";
    EXPECT_EQ(m->robots, "noindex");
    EXPECT_EQ(m->viewport, "width=device-width");
    EXPECT_EQ(m->generator, "Hand 1.0");
    EXPECT_EQ(m->social.at("og:title"), "Second") << "a later tag replaces an earlier one";
    // The page gives 600 characters, and 500 are kept.
    EXPECT_EQ(m->social.at("twitter:card"), std::string(500, 's'));

    ASSERT_EQ(m->headings.size(), 60u);
    EXPECT_EQ(m->headings[0], (PageMetadata::Heading{"H1", "Top"}));
    EXPECT_EQ(m->headings[1], (PageMetadata::Heading{"H2", "Heading 0"}));

    // Images are counted in full, 3 + 510, not capped like the lists. An empty alt counts as
    // missing, so both b and c are among those without one.
    EXPECT_EQ(m->images, 513);
    EXPECT_EQ(m->imagesWithoutAlt, 2);

    ASSERT_EQ(m->links.size(), 500u);
    // Unlike the canonical address, a link's href is resolved. The last field is false for the
    // page's own host and true for another.
    EXPECT_EQ(m->links[0], (PageMetadata::Link{"Local link", server.url("/local"), "next", false}));
    // A link without text takes its aria-label.
    EXPECT_EQ(m->links[1], (PageMetadata::Link{"Label", "https://elsewhere.example/x", "", true}));
    EXPECT_EQ(m->links[2].text, std::string(120, 't'));
    EXPECT_EQ(m->links[2].href, server.url("/l0"));

    // The page raises the browser's resource timing buffer to 1000, since the usual 250 entries
    // would fill up before this cap of 500 is reached.
    EXPECT_EQ(m->resources.size(), 500u);
    // Found by name, so the test does not depend on the order in which the images were recorded.
    auto first = std::find_if(m->resources.begin(), m->resources.end(),
                              [&](const auto& r) { return r.name == server.url("/pixel?n=a"); });
    ASSERT_NE(first, m->resources.end());
    EXPECT_EQ(first->type, "img");
    EXPECT_GE(first->start, 0);
    ASSERT_TRUE(m->timing);
    EXPECT_GE(m->timing->load, m->timing->domContentLoaded);
}
