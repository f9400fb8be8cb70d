/*
 * Checks what an address bar displays for a given page: the idle label, the fill text, the
 * security indicator, the zoom badge, the accessories, the bookmark state and the suggestion
 * icons. Where an address is needed, the local helper turns text into an optional Url, and the
 * result of a static function is compared with the expected value. Larger sets of inputs are
 * written as tables whose rows do not depend on each other. The bookmark test alone needs a
 * database, which it opens and fills itself, because that answer is looked up in a store.
 */
#include "library/AddressBarContent.hpp"

#include "app/ProfileDatabase.hpp"
#include "library/BookmarkStore.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Content = AddressBarContent;
using Tone = AddressBarContent::Tone;
using Piece = AddressBarContent::Run;

namespace {

// Empty text becomes nullopt before the parser sees it, so a table with a plain text column can
// also hold the case of no address. Text that fails to parse is reported but does not stop the
// test: the caller then goes on with an empty optional, so anything that dereferences the result
// needs an address known to parse.
std::optional<Url> url(const char* text) {
    if (!*text) return std::nullopt;
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed;
}

}  // namespace

TEST(AddressBarContent, IdleLabelFollowsTheFirstRuleThatApplies) {
    // Runs are compared whole, so a wrong tone or weight fails a row just as wrong text does. Rows
    // that leave out the tone or weight rely on the defaults of the run type.
    struct Case {
        const char* address;
        bool showFullURL;
        std::vector<Piece> runs;
        Content::Truncation truncation;
    } cases[] = {
        // A results page shows its query, whatever the setting.
        {"zododezozod://results?q=black%20holes&type=images", false, {{"black holes"}}, Content::Truncation::tail},
        {"zododezozod://results?q=tea", true, {{"tea"}}, Content::Truncation::tail},
        // The full address when asked for, or when there is no host.
        {"https://www.example.com/a?b#c", true, {{"https://www.example.com/a?b#c"}}, Content::Truncation::middle},
        {"file:///home/me/notes.html", false, {{"file:///home/me/notes.html"}}, Content::Truncation::middle},
        {"about:blank", false, {{"about:blank"}}, Content::Truncation::middle},
        // One subdomain label quieter, then the registrable domain in medium weight.
        {"https://www.example.com/", false, {{"www.", Tone::secondary}, {"example.com", Tone::primary, true}},
         Content::Truncation::tail},
        {"https://news.bbc.co.uk/world", false,
         {{"news.", Tone::secondary}, {"bbc.co.uk", Tone::primary, true}, {"/world", Tone::secondary}},
         Content::Truncation::tail},
        {"https://a.b.example.org/x/y", false,
         {{"a.b.", Tone::secondary}, {"example.org", Tone::primary, true}, {"/x/y", Tone::secondary}},
         Content::Truncation::tail},
        // A site under a shared suffix is shown whole: its owner is not the suffix's.
        {"https://www.alice.github.io/", false,
         {{"www.", Tone::secondary}, {"alice.github.io", Tone::primary, true}}, Content::Truncation::tail},
        // A host that is its own registrable domain has nothing in front.
        {"https://example.com/", false, {{"example.com", Tone::primary, true}}, Content::Truncation::tail},
        {"http://10.0.0.1:8080/admin", false,
         {{"10.0.0.1", Tone::primary, true}, {"/admin", Tone::secondary}},
         Content::Truncation::tail},
        {"http://localhost/", false, {{"localhost", Tone::primary, true}}, Content::Truncation::tail},
        // Scheme, user, port, query and fragment never show.
        {"https://user:pw@shop.example.com:8443/cart?id=1#top", false,
         {{"shop.", Tone::secondary}, {"example.com", Tone::primary, true}, {"/cart", Tone::secondary}},
         Content::Truncation::tail},
        // No tab, or a blank one: the placeholder.
        {"", false, {{"Search or enter address", Tone::tertiary}}, Content::Truncation::tail},
    };
    // The checks do not abort, so one bad row leaves the later ones tested. The address is printed
    // because the rows have no names.
    for (const auto& c : cases) {
        const auto label = Content::idleLabel(url(c.address), c.showFullURL);
        EXPECT_EQ(label.runs, c.runs) << c.address;
        EXPECT_EQ(label.truncation, c.truncation) << c.address;
    }
}

// Unlike the idle label, an ordinary page gives its address with scheme, query and fragment, and
// no address gives empty text instead of the placeholder. A results page gives the decoded query,
// with %20 turned into a space.
TEST(AddressBarContent, FillTextIsTheQueryOfAResultsPageElseTheFullAddress) {
    EXPECT_EQ(Content::fillText(url("zododezozod://results?q=black%20holes")), "black holes");
    EXPECT_EQ(Content::fillText(url("https://www.example.com/a?b#c")), "https://www.example.com/a?b#c");
    EXPECT_EQ(Content::fillText(std::nullopt), "");
}

// The parts of the indicator follow different inputs. Warnings and results pages can change the
// symbol, while the tooltip and accessibility label follow the security state alone: a secure page
// with embedded credentials gets the orange triangle but still says "Secure connection".
TEST(AddressBarContent, IndicatorSymbolColourAndLabels) {
    using W = URLWarning;
    using S = SecurityState;
    using C = Content::Color;
    struct Case {
        const char* address;
        S security;
        // Passed in as given, not worked out from the address, so a plain host such as a.test can
        // be paired with a mixed-script warning.
        std::vector<W> warnings;
        const char* symbol;
        C color;
        const char* tooltip;
        const char* accessibility;
        // True just in the two rows whose state is none. The results page with state local shows
        // the same magnifying glass yet expects false, so the flag cannot be derived from the
        // symbol.
        bool focusesField;
    } cases[] = {
        {"", S::none, {}, "magnifyingglass", C::secondary, "Search or enter address", "Search", true},
        {"https://a.test/", S::secure, {}, "lock.fill", C::secondary, "Secure connection", "Secure connection", false},
        {"https://a.test/", S::mixed, {}, "lock.trianglebadge.exclamationmark", C::yellow,
         "Connection partly insecure", "Connection partly insecure", false},
        {"http://a.test/", S::insecure, {}, "exclamationmark.triangle.fill", C::orange, "Connection not secure",
         "Connection not secure", false},
        {"file:///tmp/a.html", S::local, {}, "desktopcomputer", C::secondary, "Local page", "Local page", false},
        // A severe warning wins over every state.
        {"https://u@a.test/", S::secure, {W::embeddedCredentials}, "exclamationmark.triangle.fill", C::orange,
         "Secure connection", "Secure connection", false},
        {"https://a.test/", S::mixed, {W::mixedScriptHost}, "exclamationmark.triangle.fill", C::orange,
         "Connection partly insecure", "Connection partly insecure", false},
        // The other warnings leave the state's symbol.
        {"http://a.test:81/", S::insecure, {W::insecureTransport, W::nonStandardPort},
         "exclamationmark.triangle.fill", C::orange, "Connection not secure", "Connection not secure", false},
        {"https://xn--e1afmkfd.test/", S::secure, {W::punycodeHost, W::ipAddressHost, W::excessiveSubdomains},
         "lock.fill", C::secondary, "Secure connection", "Secure connection", false},
        // Results pages show the magnifying glass whatever their state.
        {"zododezozod://results?q=tea", S::local, {}, "magnifyingglass", C::secondary, "Local page", "Local page",
         false},
        {"zododezozod://results?q=tea", S::none, {}, "magnifyingglass", C::secondary, "Search or enter address",
         "Search", true},
    };
    for (const auto& c : cases) {
        const auto indicator = Content::indicator(url(c.address), c.security, c.warnings);
        EXPECT_EQ(indicator.symbol, c.symbol) << c.address;
        EXPECT_EQ(indicator.color, c.color) << c.address;
        EXPECT_EQ(indicator.tooltip, c.tooltip) << c.address;
        EXPECT_EQ(indicator.accessibilityLabel, c.accessibility) << c.address;
        EXPECT_EQ(indicator.focusesField, c.focusesField) << c.address;
    }
}

TEST(AddressBarContent, ZoomBadgeOnlyFarFromActualSize) {
    struct Case {
        std::optional<double> zoom;
        std::optional<std::string> text;
    } cases[] = {
        {1.0, std::nullopt},   {0.99, std::nullopt}, {1.01, std::nullopt},
        {1.0 + 0.1 - 0.1, std::nullopt},  // the zoom commands' steps come back near 1
        {0.98, "98 %"},        {1.02, "102 %"},      {1.25, "125 %"},   {0.3, "30 %"},   {5.0, "500 %"},
        {1.005, std::nullopt}, {1.125, "113 %"},     // halves round away from zero
        {std::nullopt, std::nullopt},                // no web view
    };
    // The message needs its own branch for an empty zoom, since there is no number to print.
    for (const auto& c : cases)
        EXPECT_EQ(Content::zoomBadgeText(c.zoom), c.text) << (c.zoom ? std::to_string(*c.zoom) : "none");
}

// The second argument hides the accessories by itself: the same address gives true with false and
// false with true. A results page has an address but is treated like a page without one.
TEST(AddressBarContent, AccessoriesOnlyForAddressedPagesWhileIdle) {
    EXPECT_TRUE(Content::showsAccessories(url("https://a.test/"), false));
    EXPECT_FALSE(Content::showsAccessories(url("https://a.test/"), true));
    EXPECT_FALSE(Content::showsAccessories(std::nullopt, false));
    EXPECT_FALSE(Content::showsAccessories(url("zododezozod://results?q=tea"), false));
}

TEST(AddressBarContent, BookmarkedOnlyForAnExactNonFolderAddress) {
    auto db = openProfileDatabase(std::nullopt);
    BookmarkStore store(db);
    // Rows go straight into the table, so the folder can carry an address that matches exactly.
    // The folder flag is then the only thing that can rule it out.
    auto insert = [&](const char* id, bool folder, const char* address) {
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?, NULL, ?, 't', ?, 0, 0, '')",
                    {id, folder ? 1 : 0, address});
    };
    insert("A", false, "https://a.test/page");
    insert("B", true, "https://folder.test/");

    struct Case {
        const char* address;
        bool bookmarked;
    } cases[] = {
        {"https://a.test/page", true},
        {"https://a.test/page/", false},  // a trailing slash is another text
        {"https://a.test/page?x", false},
        {"https://a.test/", false},
        {"https://folder.test/", false},  // folders never count
    };
    // The helper's result is dereferenced unchecked, so each address in this table must be
    // non-empty and parse.
    for (const auto& c : cases) EXPECT_EQ(Content::isBookmarked(store, *url(c.address)), c.bookmarked) << c.address;
}

TEST(AddressBarContent, SuggestionSymbols) {
    using K = AddressSuggestion::Kind;
    // The table is written by hand, and the compiler will not notice a kind missing from it: a new
    // kind needs its own row here.
    const std::pair<K, const char*> cases[] = {
        {K::tab, "square.on.square"}, {K::search, "magnifyingglass"}, {K::pastSearch, "clock.arrow.circlepath"},
        {K::address, "globe"},        {K::history, "clock"},          {K::bookmark, "bookmark.fill"},
    };
    for (const auto& [kind, symbol] : cases) EXPECT_EQ(Content::suggestionSymbol(kind), symbol);
}
