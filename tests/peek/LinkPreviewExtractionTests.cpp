/*
 * Checks the link preview code in two ways. The low-level scanner functions run on the fixture
 * pages, and their results must equal what ICU's regular expressions give for the same pages, so
 * the patterns written in the test define the expected scanning. Decoding, cleaning, field choice
 * and excerpts are checked against tables and literals with the expected results written out. Both
 * sides of a scanner comparison are turned into UTF-8 std::string values first, because ICU works
 * on UnicodeString. The fixture pages also feed the excerpt test, so changing the first page
 * changes that expected text as well.
 */
#include "peek/HtmlScanner.hpp"
#include "peek/LinkPreviewExtraction.hpp"

#include "base/Text.hpp"

#include <gtest/gtest.h>

#include <unicode/regex.h>

using quarn::LinkPreview;
using quarn::Url;

namespace {

// Dereferences the parse result without a check, so pass only text that parses as an address.
Url url(std::string_view text) { return *Url::parse(text); }

// Reserves the full size up front, so the 50,000-fold inputs below are built without regrowing the
// string.
std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

LinkPreview extract(const std::string& html, std::string_view finalURL = "https://example.com/dir/page") {
    return quarn::extractPagePreview(html, url("https://example.com/start"), url(finalURL));
}

// ---- Reference: the patterns run by ICU's regular-expression engine ----

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern, bool caseless) {
    // ICU calls return without doing anything if the status they are handed already holds an
    // error, so it must start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    // The caller owns the pattern that ICU returns. The length is passed explicitly because a
    // string_view need not end in a null character.
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        caseless ? UREGEX_CASE_INSENSITIVE : 0, error, status));
    // A mistyped reference pattern throws here and fails the test, instead of passing a null
    // pattern on to the callers, which dereference it.
    if (U_FAILURE(status)) throw std::runtime_error("bad reference pattern");
    return compiled;
}

// toUTF8String appends to its argument, so the string has to start empty.
std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Collects one group from each match, in text order; group 0 is the whole match. It can follow
// only one group at a time, which is why the attribute check below runs its own loop for values
// that may sit in any of three groups.
std::vector<std::string> regexCaptures(std::string_view pattern, std::string_view text, int group,
                                       bool caseless = true) {
    auto compiled = compile(pattern, caseless);
    UErrorCode status = U_ZERO_ERROR;
    const auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The matcher keeps referring to both the pattern and the input instead of copying them. They
    // are declared before it, so they are destroyed after it; passing a temporary as input would
    // leave it dangling.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    std::vector<std::string> out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        // start() is -1 for a group that took no part in the match. A group that matched empty
        // text has a real position and is kept, so an empty title still yields one empty string.
        if (matcher->start(group, status) < 0) continue;
        out.push_back(utf8(matcher->group(group, status)));
    }
    return out;
}

// Each match becomes a single space, so the scanner's removing functions must also leave one space
// where they took something out, not join the text on either side.
std::string regexReplace(std::string_view pattern, std::string_view text, bool caseless = true) {
    auto compiled = compile(pattern, caseless);
    UErrorCode status = U_ZERO_ERROR;
    const auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    return utf8(matcher->replaceAll(" ", status));
}

// Copies the elements into strings so that both sides of an EXPECT_EQ have the same type. The
// range constructor builds each string directly, so an explicit conversion such as the one from
// string_view is enough.
template <typename T>
std::vector<std::string> strings(const std::vector<T>& views) {
    return std::vector<std::string>(views.begin(), views.end());
}

// Ordinary pages, with the markup that real pages hold: attributes of every quoting
// style, upper-case tags, tags that start like others (<pre>, <param>, <header>),
// scripts holding markup, comments, entities and non-ASCII text.
const std::vector<std::string>& fixturePages() {
    // Built once and returned by reference. The second page leaves a paragraph and a comment open:
    // the match that starts at "<p>unclosed" runs on to the only later </p>, taking the inner <p>
    // with it. The third has Unicode blanks, mixed-case tags and <pé>, which is no paragraph
    // because é is a word character and so there is no word boundary after the p.
    static const std::vector<std::string> pages = {
        R"(<!DOCTYPE html>
<html lang="en"><HEAD>
<meta charset="utf-8">
<META property="og:title" content="Caf&eacute; &amp; Bar">
<meta name='description' content='A "quoted" description'>
<meta itemprop=image content=/img/a.png >
<meta name = "twitter:card" content = "summary" data-x=1/>
<metadata>not a meta tag</metadata>
<title lang="en">
   A title
   over lines
</title>
<style>p { color: red } </style>
<script type="text/javascript">var s = "<p>not a paragraph</p>"; if (a < b) {}</script>
</HEAD>
<BODY class="x">
<header><p>Header paragraph that should never appear in the excerpt because it is in a header.</p></header>
<nav><ul><li><a href="/">Home</a></li></ul><p>Navigation paragraph, also long enough to be kept otherwise.</p></nav>
<!-- <p>A commented-out paragraph with more than sixty characters of text in it.</p> -->
<pre>preformatted</pre><param name="x">
<P CLASS="lead">The first real paragraph has <b>bold</b> and <a href="/x">a link</a>, and is long enough to keep.</P>
<p>Short one.</p>
<p>Second real paragraph: caf&eacute;, na&iuml;ve, &#x41;&#65; and &lt;tags&gt; written as text, quite long.</p>
<noscript><p>Enable scripts to see this paragraph, which is long but inside noscript.</p></noscript>
<p>Third paragraph — with an em dash, “quotes”, and ünïcödé letters to pass sixty characters.</p>
<footer><p>Footer paragraph of the page which is also rather long and must not be used.</p></footer>
<p>Fourth paragraph, which is long enough but comes after three paragraphs were already taken.</p>
</BODY></html>)",
        R"(<html><head><title>Two</title><meta property="og:description" content="d1"><meta property="og:description" content="d2">
<meta name="Description" content="desc"><meta content="no key"><meta name="empty" content="">
<meta property=og:image content='//cdn.example.net/i.png'></head>
<body><scriptx>kept</scriptx><p id=a>Paragraph <i>with</i>
   lines and	tabs and spaces, long enough to be taken into the excerpt.</p><p>unclosed paragraph <script>x</script>
<!-- unclosed comment <p>inside</p>)",
        "<p>\u00A0leading no-break space and a paragraph of sufficient length for the excerpt\u2003</p><p>x</p>"
        "<STYLE>a{}</STYLE><Script src=x></sCRIPT><p\u00E9>not a paragraph opener</p>",
    };
    return pages;
}

TEST(LinkPreviewScanner, AgreesWithThePatternsOnOrdinaryPages) {
    for (const std::string& page : fixturePages()) {
        // Failures in the loop name the page by its first 60 bytes.
        SCOPED_TRACE(page.substr(0, 60));
        // The \b keeps <metadata> from counting as a meta tag. A tag ends at the first ">", even
        // one inside quotes.
        EXPECT_EQ(strings(quarn::htmlscan::metaTags(page)), regexCaptures(R"(<meta\b[^>]*>)", page, 0));

        const auto titles = regexCaptures(R"(<title\b[^>]*>([\s\S]*?)</title>)", page, 1);
        const auto title = quarn::htmlscan::titleText(page);
        // Has to be an ASSERT: titles.front() on the next line is valid only if both sides agree
        // that a title exists. Only the first title is compared.
        ASSERT_EQ(title.has_value(), !titles.empty());
        if (title) EXPECT_EQ(std::string(*title), titles.front());

        // Runs on the raw page, so paragraphs inside comments, scripts and navigation are expected
        // here; leaving them out is not the job of this function.
        EXPECT_EQ(strings(quarn::htmlscan::paragraphs(page)), regexCaptures(R"(<p\b[^>]*>([\s\S]*?)</p>)", page, 1));

        std::string mine = page;
        std::string reference = page;
        // Each removal works on the result of the one before, on both sides. Once one name
        // differs, the later names usually differ too, so look at the first name reported.
        for (std::string_view name : {"script", "style", "noscript", "nav", "header", "footer"}) {
            mine = quarn::htmlscan::removeElements(mine, name);
            const std::string n(name);
            reference = regexReplace("<" + n + R"(\b[\s\S]*?</)" + n + ">", reference);
            EXPECT_EQ(mine, reference) << name;
        }
        // Comments are removed from the text that has already lost its elements, not from the page
        // itself.
        EXPECT_EQ(quarn::htmlscan::removeComments(mine), regexReplace(R"(<!--[\s\S]*?-->)", reference));

        // The pattern takes any "<" up to the next ">", tag or not. In the first page's script, "<
        // b) {}</script>" therefore goes as one piece. The + means that a bare "<>" would stay.
        EXPECT_EQ(quarn::htmlscan::replaceTags(page), regexReplace(R"(<[^>]+>)", page));
        // ICU's \s covers Unicode spaces as well, so the no-break space and the em space in the
        // third page must be folded like ordinary blanks.
        EXPECT_EQ(quarn::htmlscan::foldWhitespace(page), regexReplace(R"(\s+)", page));

        for (const auto& tag : regexCaptures(R"(<meta\b[^>]*>)", page, 0)) {
            // The raw string needs its own delimiter because the pattern itself contains )" and
            // would end a plain R"( literal early. An unquoted value runs to the next blank, quote
            // or ">", so data-x=1/> has the value "1/".
            const char* attributePattern = R"re(([a-zA-Z:_-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re";
            // Matched with case respected, as the name class already lists both cases. Names come
            // back as written in the tag.
            auto names = regexCaptures(attributePattern, tag, 1, false);
            std::vector<std::string> values;
            auto compiled = compile(attributePattern, false);
            UErrorCode status = U_ZERO_ERROR;
            const auto input = icu::UnicodeString::fromUTF8(tag);
            std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
            while (matcher->find(status)) {
                // Group 2 is a double-quoted value, 3 a single-quoted one and 4 an unquoted one;
                // exactly one of them takes part in a match. Pushing one value per match keeps
                // values in step with names.
                for (int g = 2; g <= 4; ++g) {
                    // Tests the position and not the text, since content="" matches group 2 with
                    // nothing in it and must still give an empty value.
                    if (matcher->start(g, status) >= 0) {
                        values.push_back(utf8(matcher->group(g, status)));
                        break;
                    }
                }
            }
            std::vector<std::string> myNames;
            std::vector<std::string> myValues;
            // Compared as ordered lists with the undecoded text, so this function must keep order,
            // duplicates, letter case and references such as &eacute; as they stand.
            for (const auto& [name, value] : quarn::htmlscan::attributes(tag)) {
                myNames.emplace_back(name);
                myValues.emplace_back(value);
            }
            EXPECT_EQ(myNames, names) << tag;
            EXPECT_EQ(myValues, values) << tag;
        }
    }
}

TEST(LinkPreviewScanner, AttributeTableEdgeCases) {
    struct Case {
        const char* tag;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    // Names are lower-cased and the first of two equal ones wins, so HREF='y' loses to href="x". A
    // name holds no digits, so 9lives is read as lives, and a bare name without "=" gives no
    // entry. After an unclosed quote the scan goes on inside it, which is how b='ok' is still
    // found.
    const Case cases[] = {
        {R"(<a href="x" HREF='y' data-v=z>)", {{"href", "x"}, {"data-v", "z"}}},
        {R"(<a title="">)", {{"title", ""}}},
        {R"(<a x = "1" y= '2' z =3>)", {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
        {R"(<a broken="never closed>)", {}},
        {R"(<a a="unclosed b='ok'>)", {{"b", "ok"}}},
        {R"(<a og:image:url=http://x/y.png>)", {{"og:image:url", "http://x/y.png"}}},
        {R"(<a 9lives="1" name>)", {{"lives", "1"}}},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> expected(c.attributes.begin(), c.attributes.end());
        EXPECT_EQ(quarn::htmlAttributes(c.tag), expected) << c.tag;
    }
}

TEST(LinkPreviewExtraction, DecodesCharacterReferences) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Code points 0, surrogates and values above 0x10FFFF vanish: &#1114111; is exactly 0x10FFFF
    // and survives, while &#x110000; is one more. Numbers with too many digits, a capital X or no
    // semicolon stay as text, as do unknown or upper-case names. &amp;lt; does go all the way to
    // "<", unlike the numeric case at the end.
    const Case cases[] = {
        {"no references", "no references"},
        {"&amp;lt;", "<"},
        {"&#x41;&#65;", "AA"},
        {"a&#0;b", "ab"},
        {"a&#xD800;b", "ab"},
        {"&#X41;", "&#X41;"},
        {"&#x110000;", ""},
        {"&#1114111;", "\U0010FFFF"},
        {"&#x1234567;", "&#x1234567;"},
        {"&#12345678;", "&#12345678;"},
        {"&#65", "&#65"},
        {"&quot;q&quot; &#39;s&apos; &nbsp;|", "\"q\" 's'  |"},
        {"&rsquo;&lsquo;&rdquo;&ldquo;&hellip;&mdash;&ndash;", "\u2019\u2018\u201D\u201C\u2026\u2014\u2013"},
        {"&eacute;&egrave;&agrave;&ccedil;&ecirc;&laquo;&raquo;", "\u00E9\u00E8\u00E0\u00E7\u00EA\u00AB\u00BB"},
        {"&unknown; &AMP;", "&unknown; &AMP;"},
        {"&#38;#65;", "&#65;"},  // one pass: a reference made by decoding stays
    };
    for (const auto& c : cases) EXPECT_EQ(quarn::decodeHTMLEntities(c.in), c.out) << c.in;
}

TEST(LinkPreviewExtraction, CleansAndCutsTextInCharacters) {
    EXPECT_EQ(quarn::cleanPreviewText("  A  title\n\t over\r\nlines  ", 200), "A title over lines");
    // The ellipsis comes on top of the limit, so a cut text can be 201 characters long.
    EXPECT_EQ(quarn::cleanPreviewText(std::string(250, 'a'), 200), std::string(200, 'a') + "\u2026");
    // Cut inside trailing blanks: the blanks go before the ellipsis.
    EXPECT_EQ(quarn::cleanPreviewText(std::string(199, 'a') + "   bbb", 200), std::string(199, 'a') + "\u2026");
    // Exactly at the limit: unchanged.
    EXPECT_EQ(quarn::cleanPreviewText(std::string(200, 'a'), 200), std::string(200, 'a'));
    // Characters are grapheme clusters: 201 accented letters (two scalars each) are cut to 200.
    const std::string accented = "e\u0301";
    std::string longAccented;
    for (int i = 0; i < 201; ++i) longAccented += accented;
    const std::string cut = quarn::cleanPreviewText(longAccented, 200);
    // 200 letters plus the ellipsis. If the limit counted code points, only 100 letters would be
    // left, as each takes two; the next check makes sure that the last letter kept its accent.
    EXPECT_EQ(quarn::text::graphemeCount(cut), 201u);
    EXPECT_TRUE(cut.ends_with(accented + "\u2026"));
}

TEST(LinkPreviewExtraction, DecodesTheBodyByTheContentType) {
    // The single byte E9 is é in the Latin encodings but an incomplete sequence in UTF-8, so the
    // same bytes show which decoding was used.
    const std::string latin = "caf\xE9";
    struct Case {
        std::string bytes;
        const char* contentType;
        std::string text;
    };
    const Case cases[] = {
        {latin, "text/html; charset=iso-8859-1", "caf\u00E9"},
        {latin, "text/html; charset=iso-8859-15", "caf\u00E9"},
        {latin, "text/html; charset=latin1", "caf\u00E9"},
        {"\x93q\x94", "text/html; charset=windows-1252", "\u201Cq\u201D"},
        {"caf\xC3\xA9", "text/html", "caf\u00E9"},
        {"caf\xC3\xA9", "text/html; charset=utf-8", "caf\u00E9"},
        // A meta declaration is not consulted.
        {"<meta charset=iso-8859-1>" + latin, "text/html", "<meta charset=iso-8859-1>caf\uFFFD"},
        // A character cut at the end becomes one replacement character; the rest survives.
        {"abc\xE2\x82", "text/html", "abc\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(quarn::previewText(c.bytes, c.contentType), c.text) << c.contentType;
}

TEST(LinkPreviewExtraction, ChoosesTitleSummarySiteAndImage) {
    // A meta title beats the <title> element even when it comes later in the page.
    const auto both = extract(R"(<head><title>Tag title</title><meta property="og:title" content="OG title"></head>)");
    EXPECT_EQ(both.title, "OG title");
    EXPECT_EQ(extract("<p>nothing</p>").title, "");
    EXPECT_EQ(extract("<title>\n    Spread\n    over lines\n</title>").title, "Spread over lines");
    EXPECT_EQ(extract(R"(<meta name="twitter:title" content="tw"><title>t</title>)").title, "tw");

    // An og: tag with empty or absent content does not block the fallback: the summary comes from
    // the description and the site name from application-name. Of two og:title tags the first
    // counts, and "Description" matches whatever its case.
    const auto meta = extract(R"(<meta name="Description" content="Desc"><meta property="og:title" content="first">)"
                              R"(<meta property="og:title" content="second"><meta property="og:site_name" content="">)"
                              R"(<meta name="application-name" content="App"><meta property="og:description">)");
    EXPECT_EQ(meta.summary, "Desc");
    EXPECT_EQ(meta.title, "first");
    EXPECT_EQ(meta.siteName, "App");

    EXPECT_EQ(extract("<title>" + std::string(250, 'x') + "</title>").title, std::string(200, 'x') + "\u2026");
    // Site names have a limit of 80 characters, against 200 for titles.
    EXPECT_EQ(extract(R"(<meta property="og:site_name" content=")" + std::string(90, 's') + "\">").siteName,
              std::string(80, 's') + "\u2026");

    struct ImageCase {
        const char* meta;
        std::optional<std::string> image;
    };
    // The content is trimmed and its references decoded before it is resolved, so &amp; becomes a
    // plain & in the address. "//cdn.example.net/c.png" takes its scheme from the page. Addresses
    // with a data: or javascript: scheme, or that fail to parse, leave the image unset.
    const ImageCase images[] = {
        {R"(<meta property="og:image" content="/img/a.png">)", "https://example.com/img/a.png"},
        {R"(<meta property="og:image" content="b.png">)", "https://example.com/dir/b.png"},
        {R"(<meta property="og:image" content="//cdn.example.net/c.png">)", "https://cdn.example.net/c.png"},
        {R"(<meta property="og:image" content="  http://other.example/d.png?a=1&amp;b=2	">)",
         "http://other.example/d.png?a=1&b=2"},
        {R"(<meta property="og:image" content="data:image/png;base64,AAAA">)", std::nullopt},
        {R"re(<meta property="og:image" content="javascript:alert(1)">)re", std::nullopt},
        {R"(<meta name="twitter:image:src" content="https://t.example/e.png">)", "https://t.example/e.png"},
        {R"(<meta property="og:image:url" content="/u.png"><meta name="twitter:image" content="/t.png">)",
         "https://example.com/u.png"},
        {R"(<meta property="og:image" content="http://[::1">)", std::nullopt},
    };
    for (const auto& c : images) {
        const auto preview = extract(std::string("<head>") + c.meta + "</head>");
        // Turned into an optional string so that a missing image compares equal to nullopt and is
        // never dereferenced.
        EXPECT_EQ(preview.imageURL ? std::optional(preview.imageURL->absoluteString()) : std::nullopt, c.image)
            << c.meta;
    }
    // Resolved against the final address, not the one asked for.
    const auto moved = quarn::extractPagePreview(R"(<meta property="og:image" content="/i.png">)",
                                                 url("https://asked.example/"), url("https://final.example/x/y"));
    EXPECT_EQ(moved.imageURL->absoluteString(), "https://final.example/i.png");
    EXPECT_EQ(moved.url.absoluteString(), "https://asked.example/");
    EXPECT_EQ(moved.finalURL.absoluteString(), "https://final.example/x/y");
    EXPECT_EQ(moved.content, LinkPreview::Content::page);
}

TEST(LinkPreviewExtraction, ExcerptFromBodyParagraphs) {
    // Three of these with their separators make 304 characters, well below the cut at 520, so it
    // is the count of three that ends the excerpt in the test that repeats them.
    const std::string p100 = std::string(99, 'w') + ".";
    const auto para = [](const std::string& text) { return "<p>" + text + "</p>"; };

    // Paragraphs before the body, inside removed blocks and comments are not used.
    EXPECT_EQ(extract(fixturePages()[0]).excerpt,
              "The first real paragraph has bold and a link , and is long enough to keep.\n\n"
              "Second real paragraph: caf\u00E9, na&iuml;ve, AA and <tags> written as text, quite long.\n\n"
              "Third paragraph \u2014 with an em dash, \u201Cquotes\u201D, and \u00FCn\u00EFc\u00F6d\u00E9 letters "
              "to pass sixty characters.");
    // The first paragraph is long enough but stands before the body tag, so it is dropped. Pages
    // with no body tag at all, as in the length checks below, are still searched for paragraphs.
    EXPECT_EQ(extract(para(std::string(70, 'h')) + "<BODY>" + para(std::string(61, 'b'))).excerpt,
              std::string(61, 'b'));

    // Short ones are skipped; at most three are taken.
    EXPECT_EQ(extract("<body>" + para(std::string(59, 's')) + para(p100) + para(p100) + para(p100) + para(p100)).excerpt,
              p100 + "\n\n" + p100 + "\n\n" + p100);
    // A first paragraph of 600 characters: its first 520, then "…", and nothing else.
    EXPECT_EQ(extract(para(std::string(600, 'L')) + para(p100)).excerpt, std::string(520, 'L') + "\u2026");
    // The joined text is cut too.
    const std::string p300(300, 'q');
    // The separator counts towards the limit: 300 + 2 + 218 = 520, and then the ellipsis.
    EXPECT_EQ(extract(para(p300) + para(p300)).excerpt, p300 + "\n\n" + std::string(218, 'q') + "\u2026");
    EXPECT_EQ(extract("<body><p>tiny</p></body>").excerpt, "");
}

// No time is measured, so a scanner that searches to the end again for each opener shows up only
// as a very slow run: for 50,000 times "<p" that would be about 50,000 × 50,000 bytes on average,
// or 2.5 billion steps.
TEST(LinkPreviewExtraction, HostilePagesStayLinearAndKeepTheirFields) {
    const std::string headPart = R"(<head><meta property="og:title" content="Hostile"><title>T</title></head><body>)";
    const std::string kept = "<p>" + std::string(80, 'k') + "</p>";
    struct Case {
        const char* name;
        std::string junk;
        std::string title;
        std::string excerpt;
    };
    // None of these openers is ever properly closed, so the junk must add neither a title nor a
    // paragraph. In the last case the single ">" at the end makes the whole run one meta tag full
    // of unpaired quotes.
    const Case cases[] = {
        {"unclosed paragraphs", repeat("<p", 50'000), "Hostile", std::string(80, 'k')},
        {"unclosed paragraphs with openers", repeat("<p>x", 50'000), "Hostile", std::string(80, 'k')},
        {"unclosed scripts", repeat("<script", 50'000), "Hostile", std::string(80, 'k')},
        {"unclosed comments", repeat("<!--", 50'000), "Hostile", std::string(80, 'k')},
        {"unclosed meta tags", repeat("<meta", 50'000), "Hostile", std::string(80, 'k')},
        {"endless attribute name", "<meta " + std::string(200'000, 'a'), "Hostile", std::string(80, 'k')},
        {"endless attribute name in a tag", "<meta " + std::string(200'000, 'a') + ">", "Hostile",
         std::string(80, 'k')},
        {"unclosed quotes", repeat("<meta a=\"", 20'000) + ">", "Hostile", std::string(80, 'k')},
    };
    for (const auto& c : cases) {
        // The junk comes last, so the title and the kept paragraph are complete before it starts
        // and must not be lost when the scan of the rest finds no end.
        const auto preview = extract(headPart + kept + c.junk);
        EXPECT_EQ(preview.title, c.title) << c.name;
        EXPECT_EQ(preview.excerpt, c.excerpt) << c.name;
    }
    // A long attribute name costs nothing more, and later real tags still count.
    const auto named = extract("<meta " + std::string(150'000, 'a') + R"(="v" content="c">)" +
                               R"(<meta property="og:description" content="after">)");
    EXPECT_EQ(named.summary, "after");
}

}  // namespace
