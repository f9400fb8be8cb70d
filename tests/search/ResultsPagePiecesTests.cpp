/*
 * Checks the parts of the results page that work without widgets: the text and menu of a web
 * result, the wording of error and empty states, the length at which an answer offers more, and
 * the two layout calculations. Most inputs are small tables or hand-made results with the expected
 * output beside them. The layouts get child sizes through a callback, which lets the tests choose
 * the sizes and count how often they are asked for. No state passes from one test to the next.
 */
#include "search/AnswerCardRules.hpp"
#include "search/ResultArrangement.hpp"
#include "search/SearchStateTexts.hpp"
#include "search/WebResultRowRules.hpp"
#include "support/PinnedLocale.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// The domain stays example.org whatever the address is, so a test with an unusable address differs
// from a good one in that address alone.
WebResult result(std::string url, std::string title = "Black holes") {
    WebResult r;
    r.title = std::move(title);
    r.url = std::move(url);
    r.domain = "example.org";
    return r;
}

}  // namespace

TEST(WebResultRowRules, Breadcrumb) {
    // The crumb is the host and at most three path parts, so /a/b/c/d/e stops at c. Empty parts
    // are skipped, and user, port, query and fragment are left out. Percent escapes are decoded,
    // with bytes that are not valid UTF-8, such as FF, shown as the replacement character.
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org", "example.org"},
        {"https://example.org/", "example.org"},
        {"https://example.org/a/b/c/d/e", "example.org \u203A a \u203A b \u203A c"},
        {"https://example.org/wiki/Black_hole", "example.org \u203A wiki \u203A Black_hole"},
        {"https://example.org/a//b/?q=secret#frag", "example.org \u203A a \u203A b"},
        {"https://example.org/?q=1#top", "example.org"},
        {"https://user:pw@example.org:8443/x", "example.org \u203A x"},
        {"https://example.org/caf%C3%A9/r%C3%A9sum%C3%A9", "example.org \u203A caf\u00E9 \u203A r\u00E9sum\u00E9"},
        {"https://example.org/%FF", "example.org \u203A \uFFFD"},
        // Without a host, or not an address at all: the text as received.
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"example.org/a/b", "example.org/a/b"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& [url, crumb] : cases) EXPECT_EQ(WebResultRowRules::breadcrumb(url), crumb) << url;
}

TEST(WebResultRowRules, DatePrefixUsesThePublishedLabel) {
    // Must live to the end of the test, because the expected texts contain an English month name
    // and relative wording.
    test::PinnedLocale pinned;
    // Noon on 3 May 2024. The first date is exactly 48 hours earlier and reads "2 days ago", the
    // March date is old enough to be written out, and 6 May lies three days ahead.
    const Date now = std::chrono::sys_days(std::chrono::year(2024) / 5 / 3) + 12h;
    EXPECT_EQ(WebResultRowRules::datePrefix("2024-05-01 12:00:00", now), "2 days ago \u2014 ");
    EXPECT_EQ(WebResultRowRules::datePrefix("2024-03-01 08:00:00", now), "Mar 1, 2024 \u2014 ");
    EXPECT_EQ(WebResultRowRules::datePrefix("2024-05-06 12:00:00", now), "");  // too far ahead
    // An unreadable or absent date gives an empty prefix, without a leftover dash.
    EXPECT_EQ(WebResultRowRules::datePrefix("last week", now), "");
    EXPECT_EQ(WebResultRowRules::datePrefix(std::nullopt, now), "");
}

TEST(WebResultRowRules, MenuInOrdinaryAndPrivateWindowsAndForUnusableAddresses) {
    using C = WebResultRowRules::MenuItem::Command;
    SearchActions ordinary;
    // Does nothing when called; its being set is what adds the reading list entry to the menu.
    ordinary.addToReadingList = [](const std::string&, const Url&) {};
    const SearchActions privateWindow;  // no reading list

    // A separator has no command, so it appears as nullopt here and as an empty title in the list
    // of titles below.
    auto commands = [](const std::vector<WebResultRowRules::MenuItem>& items) {
        std::vector<std::optional<C>> out;
        for (const auto& item : items) out.push_back(item.command);
        return out;
    };
    const auto ordinaryMenu = WebResultRowRules::resultMenu(result("https://example.org/a"), ordinary);
    EXPECT_EQ(commands(ordinaryMenu), (std::vector<std::optional<C>>{C::open, C::openInNewTab, C::openInBackgroundTab,
                                                                    std::nullopt, C::copyLink, C::share,
                                                                    C::addToReadingList}));
    std::vector<std::string> titles;
    for (const auto& item : ordinaryMenu) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open", "Open in New Tab", "Open in Background Tab", "", "Copy Link",
                                                "Share\u2026", "Add to Reading List"}));

    const auto privateMenu = WebResultRowRules::resultMenu(result("https://example.org/a"), privateWindow);
    // The seven entries of the ordinary menu less the reading list, with the separator counted.
    // The size is asserted first because back() needs an entry.
    ASSERT_EQ(privateMenu.size(), 6u);
    EXPECT_EQ(privateMenu.back().title, "Share\u2026");

    // Such a result gets no menu at all, not even Copy Link, although its text could be copied.
    for (const char* unusable : {"not a url", "", "javascript:alert(1)", "file:///etc/passwd", "zododezozod://results?q=x"})
        EXPECT_TRUE(WebResultRowRules::resultMenu(result(unusable), ordinary).empty()) << unusable;
}

TEST(WebResultRowRules, CommandsCallTheirActions) {
    using C = WebResultRowRules::MenuItem::Command;
    std::vector<std::string> calls;
    SearchActions actions;
    actions.open = [&](const Url& u, OpenDisposition d) {
        // The disposition is logged as its number, so the expected 0, 1 and 2 also pin the order
        // of the enum's values: current tab, new tab, background tab.
        calls.push_back("open " + u.absoluteString() + " " + std::to_string(static_cast<int>(d)));
    };
    actions.share = [&](const Url& u) { calls.push_back("share " + u.absoluteString()); };
    actions.addToReadingList = [&](const std::string& t, const Url& u) {
        calls.push_back("read " + t + " " + u.absoluteString());
    };
    // Copying goes through a function passed in, so the test needs no clipboard.
    auto copy = [&](const std::string& text) { calls.push_back("copy " + text); };

    // The copied link is the text as sent, not the parsed form.
    const WebResult r = result("HTTPS://Example.ORG/a b", "Title");
    for (C c : {C::open, C::openInNewTab, C::openInBackgroundTab, C::copyLink, C::share, C::addToReadingList})
        WebResultRowRules::perform(c, r, actions, copy);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "open https://example.org/a%20b 0", "open https://example.org/a%20b 1",
                         "open https://example.org/a%20b 2", "copy HTTPS://Example.ORG/a b",
                         "share https://example.org/a%20b", "read Title https://example.org/a%20b"}));

    // The address is checked before any command runs, copying included: neither a refused scheme
    // nor text that does not parse reaches an action.
    calls.clear();
    WebResultRowRules::perform(C::open, result("javascript:alert(1)"), actions, copy);
    WebResultRowRules::perform(C::copyLink, result("not a url"), actions, copy);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(WebResultRowRules::openAddress(result("not a url")));
}

TEST(SearchStateTexts, ErrorTitleForEveryCode) {
    // Codes come in pairs that share a title. Everything not matched exactly, the empty code
    // included, falls back to the general title, so a new code still gives a readable text.
    const std::pair<const char*, const char*> cases[] = {
        {"offline", "You are offline"},
        {"network", "You are offline"},
        {"timeout", "The search took too long"},
        {"provider_timeout", "The search took too long"},
        {"rate_limited", "Too many searches right now"},
        {"provider_rate_limited", "Too many searches right now"},
        {"budget_exhausted", "The search quota is used up for today"},
        {"provider_quota", "The search quota is used up for today"},
        {"provider_not_configured", "Quarn Search is not available"},
        {"provider_auth", "Quarn Search is not available"},
        // Exact text only.
        {"Offline", "The search could not be completed"},
        {"PROVIDER_TIMEOUT", "The search could not be completed"},
        {"timeout ", "The search could not be completed"},
        {"http_503", "The search could not be completed"},
        {"", "The search could not be completed"},
    };
    for (const auto& [code, title] : cases) EXPECT_EQ(SearchStateTexts::errorTitle(code), title) << code;
}

TEST(SearchStateTexts, SymbolAndMessageFollowTheKind) {
    using K = BackendError::Kind;
    const std::pair<K, const char*> symbols[] = {
        {K::offline, "wifi.slash"},
        {K::timeout, "clock.badge.exclamationmark"},
        {K::rateLimited, "hourglass"},
        {K::server, "exclamationmark.triangle"},
        {K::unauthenticated, "exclamationmark.triangle"},
        {K::invalidResponse, "exclamationmark.triangle"},
    };
    for (const auto& [kind, symbol] : symbols) EXPECT_EQ(SearchStateTexts::errorSymbol(kind), symbol) << symbol;

    // For the offline kind a fixed text replaces the message, so "Connection refused" is not
    // shown.
    BackendError error{K::offline, "network", "Connection refused", 0, std::nullopt};
    EXPECT_EQ(SearchStateTexts::errorMessage(error),
              "Check the internet connection, then try again. Pages you already opened stay available.");
    // For a server error the message passes through unchanged, with "<" and "&" not escaped. An
    // empty message stays empty and gets no substitute.
    error = {K::server, "provider_timeout", "Upstream <timed> out & gave up", 0, std::nullopt};
    EXPECT_EQ(SearchStateTexts::errorMessage(error), "Upstream <timed> out & gave up");
    error.message.clear();
    EXPECT_EQ(SearchStateTexts::errorMessage(error), "");
}

TEST(SearchStateTexts, EmptyStateByKind) {
    EXPECT_EQ(SearchStateTexts::kindSymbol(SearchKind::web), "magnifyingglass");
    EXPECT_EQ(SearchStateTexts::kindSymbol(SearchKind::images), "photo.on.rectangle");
    EXPECT_EQ(SearchStateTexts::kindSymbol(SearchKind::videos), "play.rectangle");
    EXPECT_EQ(SearchStateTexts::emptyMessage(SearchKind::web), "Try other words, or fewer of them.");
    EXPECT_EQ(SearchStateTexts::emptyMessage(SearchKind::images), "Try other words, or fewer of them.");
    EXPECT_EQ(SearchStateTexts::emptyMessage(SearchKind::videos),
              "No video on YouTube, Vimeo or Dailymotion could be confirmed for this search.");
    // The query goes in verbatim, "%s" in it included.
    EXPECT_EQ(SearchStateTexts::emptyTitle("Zürich %s 東京"), "No results for \u201CZürich %s 東京\u201D");
}

TEST(AnswerCardRules, MoreFromThreeHundredEightyOneCharacters) {
    const std::string e = "e\u0301";  // one character of two scalars
    EXPECT_FALSE(AnswerCardRules::offersMore(std::string(380, 'a')));
    EXPECT_TRUE(AnswerCardRules::offersMore(std::string(381, 'a')));
    std::string combining380, combining381;
    for (int i = 0; i < 380; ++i) combining380 += e;
    combining381 = combining380 + e;
    // Proves that the sample can tell the counts apart. In UTF-8 the pair takes 3 bytes, so 380 of
    // them make 1140 bytes and 760 scalars; counting either would offer more here, while counting
    // characters as a reader sees them gives 380.
    ASSERT_GT(combining380.size(), 381u);
    EXPECT_FALSE(AnswerCardRules::offersMore(combining380));
    EXPECT_TRUE(AnswerCardRules::offersMore(combining381));
    EXPECT_FALSE(AnswerCardRules::offersMore(""));
}

namespace {

// Heights handed out by index; counts the questions.
struct Children {
    // The counters are sized from heights, which is declared first and so already filled, because
    // h has been moved from by then.
    explicit Children(std::vector<double> h) : heights(std::move(h)), asked(heights.size(), 0) {}

    std::vector<double> heights;
    // Mutable because heightAt() is const while the function it returns still keeps count.
    mutable std::vector<int> asked;
    mutable std::vector<double> widths;

    // The returned function refers to this object, so the object must outlive it. An index past
    // the given heights is not checked.
    MasonryArrangement::HeightAt heightAt() const {
        return [this](size_t i, double width) {
            ++asked[i];
            widths.push_back(width);
            return heights[i];
        };
    }
};

}  // namespace

TEST(MasonryArrangement, ColumnsAndWidths) {
    using Cols = MasonryArrangement::Columns;
    // The count is how often a minimum width plus spacing fits into the width plus one spacing,
    // but never below two. For 560 that is 570 / 190 = 3, for 559 it is 569 / 190, just under 3,
    // so 2. The columns then share the width left after the gaps. With two columns forced into a
    // width of 1, that share is (1 - 10) / 2 = -4.5.
    const std::tuple<double, Cols> cases[] = {
        {1000, {5, (1000 - 4 * 10) / 5.0}},  // (1000 + 10) / 190 = 5.3
        {560, {3, (560 - 20) / 3.0}},        // exactly three
        {559, {2, (559 - 10) / 2.0}},        // not quite three: two, not one
        {100, {2, 45}},                      // narrower than one column: still two
        {1, {2, -4.5}},
    };
    for (const auto& [width, cols] : cases) EXPECT_EQ(MasonryArrangement::columns(width, 180, 10), cols) << width;
}

TEST(MasonryArrangement, PlacesIntoTheShortestColumn) {
    // After two children the next free positions are 110 on the left and 60 on the right, so the
    // third goes right and moves it to 150. The fourth goes left at 110, which makes 150 there
    // too, and the tie sends the fifth left. That column ends at 200, less the last spacing of 10.
    Children children{{100, 50, 80, 30, 40}};
    const auto a = MasonryArrangement::arrange(370, 180, 10, children.heights.size(), children.heightAt());
    // Two columns of 180: ties go left, then the shorter column takes the next.
    EXPECT_EQ(a.frames, (std::vector<Rect>{{0, 0, 180, 100},
                                           {190, 0, 180, 50},
                                           {190, 60, 180, 80},
                                           {0, 110, 180, 30},
                                           {0, 150, 180, 40}}));
    EXPECT_EQ(a.height, 190);  // the tallest column without its last spacing
    // Each height is asked for once, at the final column width, since measuring a child can be
    // costly and its height may depend on the width.
    EXPECT_EQ(children.asked, (std::vector<int>(5, 1)));
    EXPECT_EQ(children.widths, (std::vector<double>(5, 180)));

    // Equal heights fill the columns from left to right.
    Children equal{{20, 20, 20, 20}};
    const auto b = MasonryArrangement::arrange(560, 180, 10, 4, equal.heightAt());
    std::vector<double> xs;
    for (const Rect& r : b.frames) xs.push_back(r.x);
    // The fourth child finds three equal columns and returns to the left one at y = 30, so the
    // total is 30 + 20 = 50.
    EXPECT_EQ(xs, (std::vector<double>{0, 190, 380, 0}));
    EXPECT_EQ(b.height, 50);
}

TEST(MasonryArrangement, NothingToPlace) {
    const double inf = std::numeric_limits<double>::infinity();
    Children one{{100}};
    // A width that is zero, negative, infinite or not a number yields an empty arrangement before
    // any child is measured, as the count of 0 after the loop shows.
    for (double width : {0.0, -50.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        const auto a = MasonryArrangement::arrange(width, 180, 10, 1, one.heightAt());
        EXPECT_TRUE(a.frames.empty()) << width;
        EXPECT_EQ(a.height, 0) << width;
    }
    EXPECT_EQ(one.asked[0], 0);
    const auto none = MasonryArrangement::arrange(800, 180, 10, 0, one.heightAt());
    EXPECT_TRUE(none.frames.empty());
    EXPECT_EQ(none.height, 0);
    // Children of no height never make a negative height.
    Children flat{{0, 0}};
    // Both columns in use stand at 0 + 10, and taking off the last spacing gives exactly 0.
    EXPECT_EQ(MasonryArrangement::arrange(800, 180, 10, 2, flat.heightAt()).height, 0);
}

TEST(FlowArrangement, WrapsBeforeAChildThatWouldOverflow) {
    const std::vector<FlowArrangement::Size> sizes{{60, 20}, {50, 30}, {40, 20}, {100, 25}};
    std::vector<int> asked(sizes.size(), 0);
    auto natural = [&](size_t i) {
        ++asked[i];
        return sizes[i];
    };
    // 60 + 8 + 50 = 118 fits in 130; 126 + 40 does not, nor 48 + 100.
    const auto a = FlowArrangement::arrange(130, 8, sizes.size(), natural);
    EXPECT_EQ(a.origins, (std::vector<Point>{{0, 0}, {68, 0}, {0, 38}, {0, 66}}));
    EXPECT_EQ(a.width, 118);
    EXPECT_EQ(a.height, 66 + 25);  // each row as tall as its tallest child, then the spacing
    EXPECT_EQ(asked, (std::vector<int>(4, 1)));

    // An open width keeps one row.
    const auto open = FlowArrangement::arrange(std::numeric_limits<double>::infinity(), 8, sizes.size(), natural);
    EXPECT_EQ(open.origins, (std::vector<Point>{{0, 0}, {68, 0}, {126, 0}, {174, 0}}));
    EXPECT_EQ(open.width, 274);
    EXPECT_EQ(open.height, 30);
}

TEST(FlowArrangement, WideFirstChildAndNoChildren) {
    const std::vector<FlowArrangement::Size> sizes{{300, 20}, {10, 10}};
    // A child wider than the line stays in the first row instead of leaving an empty row above it,
    // and the reported width grows to 300, past the 100 given. The next child starts at 20 + 5 =
    // 25, which makes the height 35.
    const auto a = FlowArrangement::arrange(100, 5, 2, [&](size_t i) { return sizes[i]; });
    EXPECT_EQ(a.origins, (std::vector<Point>{{0, 0}, {0, 25}}));
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 35);

    // With no children there is no row, so neither a spacing nor the given width may show up in
    // the size.
    const auto none = FlowArrangement::arrange(100, 5, 0, [](size_t) { return FlowArrangement::Size{}; });
    EXPECT_TRUE(none.origins.empty());
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}
