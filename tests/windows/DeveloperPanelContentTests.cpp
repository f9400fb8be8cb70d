/*
 * Compares the strings, rows and orderings that DeveloperPanelContent builds for the developer
 * panel with literal expected values. The functions are called without an object, and each test
 * makes its own input, so the tests share no state and may run in any order. Input goes in as
 * PageMetadata, a list of resources or plain text, and comes back as something ready to show or
 * save. Limits and lengths are counted in user-visible characters, while the source footer counts
 * bytes. Tests whose expected text depends on number formatting create a PinnedLocale first.
 */
#include "windows/presenters/DeveloperPanelContent.hpp"

#include "base/Json.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "support/PinnedLocale.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Row = DeveloperPanelContent::MetadataRow;

namespace {

// Compared byte for byte, including the two leading line breaks. The note is an HTML comment, so a
// cut source followed by it still reads as markup. It is expected only when something was really
// cut off.
const std::string kNote =
    "\n\n<!-- Display truncated at 400,000 characters; use Save to get the whole document. -->";

// Fills the struct by position: text, href, rel, then a flag that is false for all test links. A
// change in the field order of PageMetadata::Link has to be followed here.
PageMetadata::Link makeLink(std::string text, std::string href, std::string rel = {}) {
    return {std::move(text), std::move(href), std::move(rel), false};
}

// Only name, start and size vary between test resources. The other fields get fixed values, so a
// difference in a result comes from the arguments.
PageMetadata::Resource resource(std::string name, int64_t start, int64_t size = 0) {
    PageMetadata::Resource r;
    r.name = std::move(name);
    r.type = "script";
    r.duration = 12;
    r.start = start;
    r.size = size;
    r.protocol = "h2";
    return r;
}

}  // namespace

// The limit is inclusive: 400,000 characters pass unchanged, and one more loses its last character
// and gains the note. An empty page stays empty, without a note.
TEST(DeveloperPanelContent, SourceIsCutAfter400000Characters) {
    // "é" written as e and a combining accent: one character of three bytes.
    const std::string accented = "e\xCC\x81";
    struct Case {
        std::string page;
        std::string shown;
    } cases[] = {
        {std::string(400'000, 'a'), std::string(400'000, 'a')},
        {std::string(400'001, 'a'), std::string(400'000, 'a') + kNote},
        {"", ""},
        // Characters, not bytes: 400,000 combined letters are kept whole.
        {[&] {
             // The result has 400,000 characters but 1,200,000 bytes. A limit counted in bytes or
             // code points would cut it.
             std::string s;
             for (int i = 0; i < 400'000; ++i) s += accented;
             return s;
         }(),
         {}},
    };
    // This page is expected back unchanged, so its expected text is copied instead of built twice.
    // The index is tied to the position in the table: a case inserted before it means changing
    // both subscripts.
    cases[3].shown = cases[3].page;
    for (const auto& c : cases) {
        const std::string shown = DeveloperPanelContent::displayedSource(c.page);
        // The sizes are compared first because a mismatch prints two short numbers. The contents
        // go through EXPECT_TRUE, since EXPECT_EQ would print both long strings on failure.
        EXPECT_EQ(shown.size(), c.shown.size()) << c.page.size();
        EXPECT_TRUE(shown == c.shown) << c.page.size();
    }
    // A cut never splits a character: the last kept one is whole.
    std::string longer;
    // One letter over the limit gives 1,200,003 bytes. The cut must fall at byte 400,000 * 3 =
    // 1,200,000, just before the last letter.
    for (int i = 0; i < 400'001; ++i) longer += accented;
    const std::string shown = DeveloperPanelContent::displayedSource(longer);
    EXPECT_EQ(shown.substr(0, 400'000 * 3), longer.substr(0, 400'000 * 3));
    // Taking the rest of the string checks that the note follows the last kept letter directly and
    // that nothing comes after it.
    EXPECT_EQ(shown.substr(400'000 * 3), kNote);
}

TEST(DeveloperPanelContent, MetadataRowsInOrderWithOptionalRows) {
    // The images row expects "1,234" with a comma, which depends on the locale's digit grouping.
    quarn::test::PinnedLocale locale;
    PageMetadata m;
    // "Cafés" has 5 characters, the blank is 1 and the combined letters are 5, which gives the 11
    // in the expected label. The literal is split after the escapes because a hex escape takes in
    // all hex digits that follow: "\x81a" would be read as one number that is too large for a
    // char.
    m.title = "Caf\u00e9s e\xCC\x81" "a\xCC\x80" "o\xCC\x82" "u\xCC\x88" "i\xCC\x81";  // ends in five combined letters
    m.description = "";
    m.canonical = "https://example.com/";
    m.robots = "noindex";
    // An empty language leaves the charset alone in the joint row, without a separator.
    m.lang = "";
    m.charset = "UTF-8";
    m.viewport = "width=device-width";
    m.images = 1234;
    m.imagesWithoutAlt = 2;
    // Given with twitter:card first, but expected with og:title first: the rows don't follow the
    // order of this list.
    m.social = {{"twitter:card", "summary"}, {"og:title", "Hello"}};
    m.headings = {{"H1", "Intro"}, {"H2", "Pricing"}};

    const auto rows = DeveloperPanelContent::metadataRows(m);
    // The description row stays even though its value is empty, whereas no generator or timing row
    // appears while those are unset. Each group of tags or headings is preceded by its own label
    // row. The last field of a heading row differs between levels: false for H1, true for H2.
    const std::vector<Row> expected = {
        {Row::Kind::info, "Title (11 characters)", m.title},
        {Row::Kind::info, "Description (0 characters)", ""},
        {Row::Kind::info, "Canonical URL", "https://example.com/"},
        {Row::Kind::info, "Robots", "noindex"},
        {Row::Kind::info, "Language / charset", "UTF-8"},
        {Row::Kind::info, "Viewport", "width=device-width"},
        {Row::Kind::info, "Images", "1,234 images, 2 without alternative text"},
        {Row::Kind::sectionLabel, "Social tags", ""},
        {Row::Kind::info, "og:title", "Hello"},
        {Row::Kind::info, "twitter:card", "summary"},
        {Row::Kind::sectionLabel, "Headings", ""},
        {Row::Kind::heading, "H1  Intro", "", false},
        {Row::Kind::heading, "H2  Pricing", "", true},
    };
    // Compares the whole list, so an extra, missing or misplaced row fails as well as a wrong
    // text.
    EXPECT_EQ(rows, expected);

    // Five accented letters written with combining marks count 5.
    m.title = "e\xCC\x81" "a\xCC\x80" "o\xCC\x82" "u\xCC\x88" "i\xCC\x81";
    // The title is the first row. Its five letters take 15 bytes and 10 code points, so only a
    // count of combined characters gives 5.
    EXPECT_EQ(DeveloperPanelContent::metadataRows(m)[0].label, "Title (5 characters)");

    // The generator and timing rows come when there is something to show.
    m.generator = "Hugo";
    // The values are positional: 120 is shown as DOM ready, 340 as load and 45 as first byte, so
    // the text lists them in another order than the struct. The fourth value doesn't appear in the
    // row.
    m.timing = PageMetadata::Timing{120, 340, 45, 0};
    // With no tags and no headings, their label rows must go too, or the count below would be
    // higher than 9.
    m.social.clear();
    m.headings.clear();
    const auto more = DeveloperPanelContent::metadataRows(m);
    // The seven info rows of the first list plus generator and timing make 9. This is an ASSERT
    // because the subscripts below would read past the end of a shorter list. Generator at 6 comes
    // right after the viewport.
    ASSERT_EQ(more.size(), 9u);
    EXPECT_EQ(more[6], (Row{Row::Kind::info, "Generator", "Hugo"}));
    EXPECT_EQ(more[8], (Row{Row::Kind::info, "Timing", "First byte 45 ms · DOM ready 120 ms · load 340 ms"}));
}

// The separator belongs between two non-empty parts only. With one part empty the other stands
// alone, and with both empty the result is empty, not a lone dot.
TEST(DeveloperPanelContent, LanguageAndCharsetLeaveOutEmptyParts) {
    struct Case {
        const char* lang;
        const char* charset;
        const char* shown;
    } cases[] = {{"en", "UTF-8", "en · UTF-8"}, {"", "UTF-8", "UTF-8"}, {"en", "", "en"}, {"", "", ""}};
    for (const auto& c : cases) {
        PageMetadata m;
        m.lang = c.lang;
        m.charset = c.charset;
        EXPECT_EQ(DeveloperPanelContent::languageAndCharset(m), c.shown);
    }
}

// A link is kept when the filter occurs in its text or its href, and the kept links stay in their
// given order. An empty filter keeps them all. Under full case folding "ß" becomes "ss", so
// "straße" and "STRASSE" both fold to "strasse"; plain lowercasing would not make them equal.
TEST(DeveloperPanelContent, LinkFilterFoldsCaseAndUsesTheTextAsTyped) {
    const std::vector<PageMetadata::Link> links = {
        makeLink("Home", "https://example.com/"),
        makeLink("Latest", "https://example.com/news/today"),
        makeLink("News desk", "https://example.com/desk"),
        makeLink("Read more", "https://example.com/a"),
        makeLink("STRASSE", "https://example.com/b"),
    };
    struct Case {
        const char* filter;
        std::vector<std::string> kept;
    } cases[] = {
        {"", {"Home", "Latest", "News desk", "Read more", "STRASSE"}},
        {"NEWS", {"Latest", "News desk"}},  // the href's "news" and the text's "News"
        {" ", {"News desk", "Read more"}},  // one blank, not trimmed
        {"straße", {"STRASSE"}},            // full case folding
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> kept;
        // Only the texts are collected, which is enough because they are all different here.
        for (const auto& l : DeveloperPanelContent::filteredLinks(links, c.filter)) kept.push_back(l.text);
        EXPECT_EQ(kept, c.kept) << "'" << c.filter << "'";
    }
    PageMetadata m;
    m.links = links;
    // The prompt counts all links of the page, not the filtered ones. While there is no metadata
    // the count is 0.
    EXPECT_EQ(DeveloperPanelContent::filterPrompt(m), "Filter 5 links");
    EXPECT_EQ(DeveloperPanelContent::filterPrompt(std::nullopt), "Filter 0 links");
}

// The rel value is a list of words, so nofollow must be found first or last in it. The comparison
// is case-sensitive, unlike the link filter. A link with empty text gets a placeholder title so
// that its row is not blank.
TEST(DeveloperPanelContent, LinkMarks) {
    EXPECT_TRUE(DeveloperPanelContent::isNoFollow("nofollow noopener"));
    EXPECT_TRUE(DeveloperPanelContent::isNoFollow("ugc nofollow"));
    EXPECT_FALSE(DeveloperPanelContent::isNoFollow("NoFollow"));
    EXPECT_FALSE(DeveloperPanelContent::isNoFollow(""));
    EXPECT_EQ(DeveloperPanelContent::linkTitle(makeLink("", "https://a.test/")), "(no text)");
    EXPECT_EQ(DeveloperPanelContent::linkTitle(makeLink("Go", "https://a.test/")), "Go");
}

// The sort has to be stable: a1 and a2 both start at 10 and must keep their given order, which an
// unstable sort may swap. The entry with start 0 is given last and has to move to the front.
TEST(DeveloperPanelContent, ResourcesSortByStartKeepingPageOrderForTies) {
    const auto sorted = DeveloperPanelContent::sortedResources(
        {resource("c", 30), resource("a1", 10), resource("b", 20), resource("a2", 10), resource("z", 0)});
    std::vector<std::string> names;
    for (const auto& r : sorted) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a1", "a2", "b", "c"}));
}

// The display name is the last path segment, without query or trailing slash and with percent
// escapes decoded: "a%20b.css" becomes "a b.css". Where there is no such segment, as in a bare
// root address, or no host, as in a data address or free text, the whole name is shown. The host
// is then still given for the root address and empty for the other two.
TEST(DeveloperPanelContent, ResourceNamesHostsAndSizes) {
    quarn::test::PinnedLocale locale;
    struct Case {
        const char* name;
        const char* shown;
        const char* host;
    } cases[] = {
        {"https://cdn.example.com/js/app.js?v=3", "app.js", "cdn.example.com"},
        {"https://cdn.example.com/fonts/", "fonts", "cdn.example.com"},
        {"https://cdn.example.com/a%20b.css", "a b.css", "cdn.example.com"},
        {"https://example.com/", "https://example.com/", "example.com"},
        {"not an address", "not an address", ""},
        {"data:text/plain,hi", "data:text/plain,hi", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeveloperPanelContent::resourceDisplayName(c.name), c.shown) << c.name;
        EXPECT_EQ(DeveloperPanelContent::resourceHost(c.name), c.host) << c.name;
    }
    // A size of 0 is shown as a dash instead of "0 bytes". Other sizes go through formatFileSize,
    // which is why the next check calls it for the expected text.
    EXPECT_EQ(DeveloperPanelContent::resourceSize(0), "—");
    EXPECT_EQ(DeveloperPanelContent::resourceSize(1500), formatFileSize(1500));
    EXPECT_EQ(DeveloperPanelContent::resourceDuration(42), "42 ms");
    // Only the first 50 bytes are compared, exactly the length of the expected text, so the rest
    // of the note may change freely. Zero takes the plural "entries".
    EXPECT_EQ(DeveloperPanelContent::resourcesNote(0).substr(0, 50),
              "Resource Timing as reported by the page (0 entries");
}

TEST(DeveloperPanelContent, ExportDocumentKeysTypesAndPageOrder) {
    // The starts are 90, 5 and 40, so sorting them would visibly change the order. The export must
    // keep the page's order, unlike sortedResources.
    const std::vector<PageMetadata::Resource> page = {resource("https://a.test/late.js", 90, 1500),
                                                      resource("https://a.test/early.css", 5),
                                                      resource("https://a.test/mid.png", 40, 7)};
    const Date now = *parseISO8601("2025-03-01T14:05:09Z");
    // The time is passed in instead of read from the clock, which makes exportedAt predictable.
    const std::string text = DeveloperPanelContent::exportDocument(page, Url::parse("https://a.test/x?y=1"), now);
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";

    const Json document = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : document.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"entries", "exportedAt", "format", "page"}));
    // The written text lists the keys in that order too.
    EXPECT_LT(text.find("\"entries\""), text.find("\"exportedAt\""));
    EXPECT_LT(text.find("\"format\""), text.find("\"page\""));
    EXPECT_EQ(document["exportedAt"], "2025-03-01T14:05:09Z");
    EXPECT_EQ(document["format"], "Quarn Browser Resource Timing export (not HAR)");
    EXPECT_EQ(document["page"], "https://a.test/x?y=1");

    ASSERT_TRUE(document["entries"].is_array());
    // Stops here if entries are missing, because the checks below index into the array.
    ASSERT_EQ(document["entries"].size(), 3u);
    const Json& first = document["entries"][0];
    std::vector<std::string> entryKeys;
    for (const auto& item : first.items()) entryKeys.push_back(item.key());
    EXPECT_EQ(entryKeys, (std::vector<std::string>{"durationMs", "initiator", "protocol", "startMs", "transferSize",
                                                   "url"}));
    // The numbers must be JSON integers: a value written as 12.0 or "12" would fail here.
    EXPECT_TRUE(first["durationMs"].is_number_integer());
    EXPECT_TRUE(first["startMs"].is_number_integer());
    EXPECT_TRUE(first["transferSize"].is_number_integer());
    EXPECT_TRUE(first["initiator"].is_string());
    EXPECT_TRUE(first["protocol"].is_string());
    EXPECT_EQ(first["url"], "https://a.test/late.js");
    EXPECT_EQ(first["transferSize"], 1500);
    EXPECT_EQ(document["entries"][1]["url"], "https://a.test/early.css") << "page order, not by start";

    // No address: an empty page string.
    EXPECT_EQ(Json::parse(DeveloperPanelContent::exportDocument({}, std::nullopt, now))["page"], "");
    // Without resources the entries key holds an empty list.
    EXPECT_TRUE(Json::parse(DeveloperPanelContent::exportDocument({}, std::nullopt, now))["entries"].empty());
}

TEST(DeveloperPanelContent, SuggestedFileNames) {
    struct Case {
        std::optional<Url> page;
        const char* resources;
        const char* source;
    } cases[] = {
        {Url::parse("https://www.example.com/a/b"), "www.example.com-resources.json", "www.example.com.html"},
        {Url::parse("file:///home/me/page.html"), "page-resources.json", "page.html"},
        {std::nullopt, "page-resources.json", "page.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeveloperPanelContent::suggestedFileName(c.page, "-resources.json"), c.resources);
        EXPECT_EQ(DeveloperPanelContent::suggestedFileName(c.page, ".html"), c.source);
    }
}

// The state without a panel has an empty title. The footer gives the size of the text in bytes:
// two accented letters make 4.
TEST(DeveloperPanelContent, TitlesAndFooter) {
    quarn::test::PinnedLocale locale;
    EXPECT_EQ(DeveloperPanelContent::panelTitle(RightPanel::none), "");
    EXPECT_EQ(DeveloperPanelContent::panelTitle(RightPanel::intelligence), "Quarn Intelligence");
    EXPECT_EQ(DeveloperPanelContent::panelTitle(RightPanel::pageInfo), "Page Information");
    EXPECT_EQ(DeveloperPanelContent::panelTitle(RightPanel::developer), "Developer Tools");
    // UTF-8 bytes, not characters.
    EXPECT_EQ(DeveloperPanelContent::sourceFooter("\u00e9\u00e9"), "Current DOM, " + formatFileSize(4));
}
