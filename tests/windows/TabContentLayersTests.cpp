/*
 * Checks which layers a tab's content area shows: start page, web view, reader, error, crash,
 * search results, link peek and banners. TabContentLayers::of reads the tab's current state and
 * returns a set of flags, so tests change the tab and ask again. The rest covers what happens to
 * dropped addresses, how dropped text is split into addresses, when the results page takes focus
 * and how banners appear.
 */
#include "windows/presenters/TabContentLayers.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

class TabContentLayersTest : public CommandTest {};

}  // namespace

TEST(ResultsAddressTest, SchemeInAnyCaseOnly) {
    struct Case {
        const char* text;
        bool results;
    };
    // The scheme has to match as a whole, in any case. The same word as a host, or with one letter
    // more, does not count.
    const Case cases[] = {
        {"zododezozod:?q=a", true},
        {"ZODODEZOZOD:?q=a", true},
        {"ZoDoDeZoZoD://search?q=a", true},
        {"https://zododezozod.example/", false},
        {"zododezozodx:?q=a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TabContentLayers::isResultsAddress(Url::parse(c.text)), c.results);
    }
    EXPECT_FALSE(TabContentLayers::isResultsAddress(std::nullopt));
}

// A tab without an address shows no web view, yet its notice still appears over the start page.
TEST_F(TabContentLayersTest, BlankTabShowsOnlyTheStartPageAndItsBanners) {
    auto tab = state->openTab(std::nullopt, true, nullptr, nullptr);
    tab->notice = TabNotice{.symbol = "info.circle", .text = "Pop-up blocked."};
    const auto layers = TabContentLayers::of(*tab);
    EXPECT_TRUE(layers.showsStartPage);
    EXPECT_FALSE(layers.showsWebView);
    EXPECT_FALSE(layers.showsPeekLayer);
    EXPECT_FALSE(layers.showsReader || layers.showsError || layers.showsCrash || layers.showsResultsPage ||
                 layers.showsResultsPlaceholder);
    EXPECT_TRUE(layers.showsNoticeBanner);
    EXPECT_FALSE(layers.showsPermissionBanner);
}

// An internal page sets the web view's opacity to 0 but keeps showsWebView true, so the view is
// not taken away beneath it.
TEST_F(TabContentLayersTest, InternalPagesCoverTheWebViewWhichStaysMounted) {
    struct Case {
        const char* name;
        bool reader;
        bool error;
        bool crashed;
        double opacity;
        bool peek;
    };
    // The flags are independent: with both an error and a crash, both layers are on. Only the
    // reader switches off the peek layer; an error or a crash leaves it on.
    const Case cases[] = {
        {"plain page", false, false, false, 1, true},
        {"reader", true, false, false, 0, false},
        {"error", false, true, false, 0, true},
        {"crash", false, false, true, 0, true},
        {"reader and error", true, true, false, 0, false},
        {"error and crash", false, true, true, 0, true},
    };
    auto tab = open("https://example.com/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets all three fields, so nothing carries over from the row before on the
        // shared tab.
        tab->readerArticle = c.reader ? std::make_shared<ReaderArticle>() : nullptr;
        tab->error = c.error ? std::optional<PageError>(PageError{}) : std::nullopt;
        tab->crashed = c.crashed;
        const auto layers = TabContentLayers::of(*tab);
        EXPECT_FALSE(layers.showsStartPage);
        EXPECT_TRUE(layers.showsWebView);
        EXPECT_EQ(layers.webViewOpacity, c.opacity);
        // Even at opacity 0 the web view stays visible to accessibility here, unlike under a
        // results address.
        EXPECT_FALSE(layers.webViewHiddenFromAccessibility);
        EXPECT_EQ(layers.showsReader, c.reader);
        EXPECT_EQ(layers.showsError, c.error);
        EXPECT_EQ(layers.showsCrash, c.crashed);
        EXPECT_EQ(layers.showsPeekLayer, c.peek);
        EXPECT_EQ(layers.webViewAccessibilityLabel, "Web page: " + tab->displayTitle());
    }
}

TEST_F(TabContentLayersTest, ResultsAddressHidesTheWebViewAndWaitsForItsModel) {
    auto tab = open("https://example.com/");
    // Written in upper case, so this also covers the case-insensitive match inside
    // TabContentLayers::of.
    tab->url = Url::parse("ZODODEZOZOD:?q=cats");
    const auto layers = TabContentLayers::of(*tab);
    EXPECT_TRUE(layers.showsWebView);
    EXPECT_EQ(layers.webViewOpacity, 0);
    EXPECT_TRUE(layers.webViewHiddenFromAccessibility);
    EXPECT_FALSE(layers.showsPeekLayer);
    // Exactly one of the two shows: the placeholder while the tab has no search page model, the
    // results page once it has one.
    EXPECT_EQ(layers.showsResultsPlaceholder, tab->searchPage() == nullptr);
    EXPECT_EQ(layers.showsResultsPage, tab->searchPage() != nullptr);
}

// Neither banner takes precedence over the other.
TEST_F(TabContentLayersTest, BothBannersShowTogether) {
    auto tab = open("https://example.com/");
    tab->notice = TabNotice{.symbol = "info.circle", .text = "Notice"};
    tab->permissionPrompt = PermissionPrompt{.host = "example.com", .permissions = {SitePermission::camera}};
    const auto layers = TabContentLayers::of(*tab);
    EXPECT_TRUE(layers.showsPermissionBanner);
    EXPECT_TRUE(layers.showsNoticeBanner);
}

TEST_F(TabContentLayersTest, DropsTakeTheFirstWebOrFileAddress) {
    struct Case {
        const char* name;
        bool blankTab;
        std::vector<std::string> items;
        bool accepted;
        std::optional<std::string> loadedHere;  // the tab's address after the drop
        std::optional<std::string> newTab;      // the selected new tab's address
    };
    // The first item alone decides: if it is refused the whole drop is refused, even with a good
    // address after it. An accepted address loads in place in a blank tab, but opens a new tab
    // when the tab already has a page.
    const Case cases[] = {
        {"nothing dropped", false, {}, false, "https://start.example/", std::nullopt},
        {"ftp refused", false, {"ftp://files.example/a"}, false, "https://start.example/", std::nullopt},
        {"mailto refused", true, {"mailto:someone@example.com"}, false, std::nullopt, std::nullopt},
        {"file into a blank tab", true, {"file:///tmp/page.html"}, true, "file:///tmp/page.html", std::nullopt},
        {"https onto a page opens a new tab", false, {"https://dropped.example/"}, true, "https://start.example/",
         "https://dropped.example/"},
        {"only the first counts", false, {"HTTP://first.example/", "https://second.example/"}, true,
         "https://start.example/", "http://first.example/"},
        {"a refused first item is not skipped", false, {"ftp://a.example/", "https://b.example/"}, false,
         "https://start.example/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row without tabs, since the checks below count the tabs in the window.
        state->tearDownTabs();
        auto tab = c.blankTab ? state->openTab(std::nullopt, true, nullptr, nullptr) : open("https://start.example/");
        std::vector<Url> items;
        for (const auto& text : c.items) items.push_back(url(text));

        EXPECT_EQ(TabContentLayers::drop(*tab, *state, items), c.accepted);

        // An empty optional on both sides means the tab still has no address, as after a refused
        // drop on a blank tab.
        EXPECT_EQ(tab->url() ? std::optional(tab->url()->absoluteString()) : std::nullopt, c.loadedHere);
        if (c.newTab) {
            // Just one tab is added, even when two addresses were dropped.
            ASSERT_EQ(state->tabs().size(), 2u);
            auto selected = state->selectedTab();
            ASSERT_NE(selected, tab);
            EXPECT_EQ(selected->url()->absoluteString(), *c.newTab);
            // The new tab is not tied to the one it was dropped on.
            EXPECT_FALSE(selected->openerID().has_value());
        } else {
            EXPECT_EQ(state->tabs().size(), 1u);
            EXPECT_EQ(state->selectedTab(), tab);
        }
    }
}

// A background tab must not pull the keyboard focus away from the tab in use.
TEST_F(TabContentLayersTest, ResultsPageTakesFocusOnlyForTheSelectedTab) {
    auto selected = open("https://one.example/");
    auto background = open("https://two.example/", false);
    EXPECT_TRUE(TabContentLayers::resultsPageTakesFocus(*selected, *state));
    EXPECT_FALSE(TabContentLayers::resultsPageTakesFocus(*background, *state));
}

TEST(DroppedTextTest, LinesUpToTheFirstThatIsNoAddress) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> addresses;
    };
    // Comments and blank lines are skipped and padding is trimmed, but the first other line that
    // is no address ends the reading. With "words" in the middle, the address before it is kept
    // and the one after it is lost.
    const Case cases[] = {
        {"empty", "", {}},
        {"one address", "https://a.example/", {"https://a.example/"}},
        {"uri list with comment and CRLF", "# dragged\r\nhttps://a.example/\r\nfile:///tmp/b.html\r\n",
         {"https://a.example/", "file:///tmp/b.html"}},
        {"blank lines and padding", "\n  https://a.example/  \n\n\thttps://b.example/\n",
         {"https://a.example/", "https://b.example/"}},
        {"plain words are no address", "just some words", {}},
        {"a first line that is no address ends the list", "not an address\nhttps://b.example/", {}},
        {"a later line that is no address ends it there", "https://a.example/\nwords\nhttps://c.example/",
         {"https://a.example/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        // Compared as strings in order, so a missing, extra or reordered address fails.
        for (const auto& address : TabContentLayers::addressesInText(c.text)) got.push_back(address.absoluteString());
        EXPECT_EQ(got, c.addresses);
    }
}

// Reduced motion leaves a pure fade. Otherwise the banner also scales from 0.96 and shifts by 6
// vertically.
TEST(BannerTransitionTest, FadesOnlyUnderReducedMotion) {
    EXPECT_EQ(TabContentLayers::bannerTransition(MotionPolicy{.reduceMotion = true}), VeruTransition::opacity());

    const auto full = TabContentLayers::bannerTransition(MotionPolicy{});
    EXPECT_TRUE(full.fades);
    // The shift comes from offsetY alone, not from moving in from an edge.
    EXPECT_EQ(full.moveFrom, VeruTransition::Edge::none);
    EXPECT_EQ(full.scale, 0.96);
    EXPECT_EQ(full.offsetY, -6);
    EXPECT_EQ(full.offsetX, 0);
    // Scaled about the middle of the top edge.
    EXPECT_EQ(full.anchorX, 0.5);
    EXPECT_EQ(full.anchorY, 0);
    // Low power or a background window keep the full transition.
    EXPECT_EQ(TabContentLayers::bannerTransition(MotionPolicy{.lowPower = true, .isBackground = true}), full);
}
