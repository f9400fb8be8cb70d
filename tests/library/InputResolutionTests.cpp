/*
 * Table-driven GoogleTest cases that pin down how typed text turns into a web address, a search
 * address or nothing. The first table runs resolveInput from raw text to final URL, so a row there
 * covers trimming, keywords, schemes, hosts, ports and encoding together. Later tables call the
 * scheme, host, encoding and template helpers directly, which helps narrow down a failure in the
 * first one. The tests share only constants that are never changed, so they can run in any order,
 * and new behaviour is usually covered by adding a row.
 */
#include "library/HostKind.hpp"
#include "library/InputResolution.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace quarn;

namespace {

// Used when no keyword applies. The part of this template before %s must stay equal to the prefix
// q in ResolvesTypedText, or the search rows there fail.
const SearchEngineTerms kDefault{"q", "https://search.example/?q=%s"};
// The order matters because both "w" entries match the same text and the first one has to win. The
// other rows cover special cases: "bad" has a template that yields no URL, so "bad cats" goes to
// the default engine as whole text; the empty keyword is reached by a lone "!"; and "Up" is not
// matched by "up cats".
const std::vector<SearchEngineTerms> kKeywordEngines = {
    {"q", "https://search.example/?q=%s"},
    {"w", "https://wiki.example/w?search=%s"},
    {"w", "https://shadowed.example/?q=%s"},  // a later engine never takes an earlier keyword
    {"bad", "not an address %s"},
    {"", "https://bang.example/?q=%s"},
    {"Up", "https://upper.example/?q=%s"},
};

// Has a third state besides the two result kinds used here, because blank input gives an empty
// optional and not a result.
enum class Expect { none, url, search };

struct ResolveCase {
    std::string input;
    // Separates an opened address from a search, which the URL text alone would not show.
    Expect kind;
    // The complete expected URL after parsing, so a bare host needs its trailing slash. It is left
    // empty for Expect::none, where it is not read.
    std::string address;
};

// Flattens the optional, the kind and the URL into one string, so that a single comparison checks
// all three and a failure prints them together. The words must match those built for the expected
// value in ResolvesTypedText.
std::string describe(const std::optional<ResolvedInput>& r) {
    // Has to come first, since the next line dereferences the optional.
    if (!r) return "nothing";
    return std::string(r->kind == ResolvedInput::Kind::url ? "url " : "search ") + r->url.absoluteString();
}

}  // namespace

// Covers the order in which the rules win. A keyword followed by a space beats a host, so "w
// news.example" searches the wiki engine, while "news.example" alone is opened. Text that fails as
// an address is not an error: it becomes a search for the whole trimmed text.
TEST(InputResolution, ResolvesTypedText) {
    // Search rows append the percent-encoded text to this prefix. For example "foo:8080" is
    // expected as the prefix plus "foo%3A8080", because "foo" is not accepted as a host even
    // though the port is valid.
    const std::string q = "https://search.example/?q=";
    const ResolveCase cases[] = {
        // Blank text.
        {"", Expect::none, ""},
        {"   ", Expect::none, ""},
        {"\n\t \xE3\x80\x80", Expect::none, ""},
        // Words and things that are not hosts.
        {"cats", Expect::search, q + "cats"},
        {"  cats \n", Expect::search, q + "cats"},
        {"foo:8080", Expect::search, q + "foo%3A8080"},
        {"a.b.c1", Expect::search, q + "a.b.c1"},
        {"site.123", Expect::search, q + "site.123"},
        {"a..b", Expect::search, q + "a..b"},
        {".", Expect::search, q + "."},
        {"-a.example", Expect::search, q + "-a.example"},
        {"a-.example", Expect::search, q + "a-.example"},
        {std::string(63, 'a') + ".example", Expect::url, "https://" + std::string(63, 'a') + ".example/"},
        {std::string(64, 'a') + ".example", Expect::search, q + std::string(64, 'a') + ".example"},
        // Public hosts get https, the text is otherwise kept.
        {"news.example", Expect::url, "https://news.example/"},
        {"NEWS.Example.", Expect::url, "https://news.example/"},
        {"example.org.:8080/x", Expect::url, "https://example.org:8080/x"},
        {"news.example/a b", Expect::search, q + "news.example%2Fa%20b"},
        {"news.example/path?x=1#top", Expect::url, "https://news.example/path?x=1#top"},
        {"münchen.example", Expect::url, "https://xn--mnchen-3ya.example/"},
        {"xn--mnchen-3ya.example", Expect::url, "https://xn--mnchen-3ya.example/"},
        {"site.xn--p1ai", Expect::url, "https://site.xn--p1ai/"},
        {"пример.рф", Expect::url, "https://xn--e1afmkfd.xn--p1ai/"},
        // Local hosts get http.
        {"localhost", Expect::url, "http://localhost/"},
        {"localhost:3000", Expect::url, "http://localhost:3000/"},
        {"localhost:3000/app", Expect::url, "http://localhost:3000/app"},
        {"printer.local", Expect::url, "http://printer.local/"},
        {"nas.home", Expect::url, "http://nas.home/"},
        {"dev.test", Expect::url, "http://dev.test/"},
        {"192.168.1.10", Expect::url, "http://192.168.1.10/"},
        {"10.0.0.1:8080", Expect::url, "http://10.0.0.1:8080/"},
        {"010.0.0.1", Expect::url, "http://8.0.0.1/"},
        {"192.168.1.256", Expect::search, q + "192.168.1.256"},
        {"1.2.3", Expect::search, q + "1.2.3"},
        // Bracketed IPv6 literals.
        {"[::1]", Expect::url, "http://[::1]/"},
        {"[::1]:8080/x", Expect::url, "http://[::1]:8080/x"},
        {"[::ffff:1.2.3.4]", Expect::url, "http://[::ffff:102:304]/"},
        {"[]", Expect::search, q + "%5B%5D"},
        {"[abc]", Expect::search, q + "%5Babc%5D"},
        {"[::1]:", Expect::search, q + "%5B%3A%3A1%5D%3A"},
        {"[::1]x", Expect::search, q + "%5B%3A%3A1%5Dx"},
        // Ports.
        {"host.example:65535", Expect::url, "https://host.example:65535/"},
        {"host.example:0", Expect::url, "https://host.example:0/"},
        {"host.example:65536", Expect::search, q + "host.example%3A65536"},
        {"host.example:", Expect::search, q + "host.example%3A"},
        {"host.example:abc", Expect::search, q + "host.example%3Aabc"},
        // User names are never guessed.
        {"user@host.example", Expect::search, q + "user%40host.example"},
        {"user:pw@host.example", Expect::url, "user:pw@host.example"},
        // Explicit schemes.
        {"https://a.example", Expect::url, "https://a.example/"},
        {"HTTPS://A.example/x", Expect::url, "https://a.example/x"},
        {"https://a.example/some page", Expect::search, q + "https%3A%2F%2Fa.example%2Fsome%20page"},
        {"http://", Expect::search, q + "http%3A%2F%2F"},
        {"http:stuff", Expect::search, q + "http%3Astuff"},
        {"file:", Expect::search, q + "file%3A"},
        {"file:///home/a/notes.txt", Expect::url, "file:///home/a/notes.txt"},
        {"about:blank", Expect::url, "about:blank"},
        {"mailto:someone", Expect::url, "mailto:someone"},
        {"ftp://files.example/x", Expect::url, "ftp://files.example/x"},
        {"zododezozod://results?q=x", Expect::url, "zododezozod://results?q=x"},
        // Script and content schemes are searched, never opened.
        {"javascript:alert(1)", Expect::search, q + "javascript%3Aalert%281%29"},
        {"JAVASCRIPT:x", Expect::search, q + "JAVASCRIPT%3Ax"},
        {"vbscript:msgbox", Expect::search, q + "vbscript%3Amsgbox"},
        {"data:text/plain,hi", Expect::search, q + "data%3Atext%2Fplain%2Chi"},
        {"blob:x", Expect::search, q + "blob%3Ax"},
        // Any white space means a search.
        {"cats\tdogs", Expect::search, q + "cats%09dogs"},
        {"news.example\xE3\x80\x80x", Expect::search, q + "news.example%E3%80%80x"},
        // Keywords.
        {"w cats", Expect::search, "https://wiki.example/w?search=cats"},
        {"!W cats", Expect::search, "https://wiki.example/w?search=cats"},
        {"w   cats \t", Expect::search, "https://wiki.example/w?search=cats"},
        {"w cats\ndogs", Expect::search, "https://wiki.example/w?search=cats%0Adogs"},
        {"w", Expect::search, q + "w"},
        {"w ", Expect::search, q + "w"},
        {"w \t", Expect::search, q + "w"},
        {"w \tcats", Expect::search, "https://wiki.example/w?search=cats"},
        {"wx cats", Expect::search, q + "wx%20cats"},
        {"w\tcats", Expect::search, q + "w%09cats"},
        {"!x cats", Expect::search, q + "%21x%20cats"},
        {"! cats", Expect::search, "https://bang.example/?q=cats"},
        {"up cats", Expect::search, q + "up%20cats"},  // stored shortcuts are not case-folded
        {"bad cats", Expect::search, q + "bad%20cats"},
        {"w a+b & c", Expect::search, "https://wiki.example/w?search=a%2Bb%20%26%20c"},
        {"w münchen", Expect::search, "https://wiki.example/w?search=m%C3%BCnchen"},
        {"w news.example", Expect::search, "https://wiki.example/w?search=news.example"},
    };
    for (const auto& c : cases) {
        // The same engines are passed for all rows, so plain words and hosts are also checked for
        // not being taken as keywords by accident.
        auto result = resolveInput(c.input, kDefault, kKeywordEngines);
        std::string expected = c.kind == Expect::none ? "nothing"
                               : c.kind == Expect::url ? "url " + c.address
                                                       : "search " + c.address;
        // A non-fatal check, so one bad row does not hide the rows after it. The input is printed
        // because the loop gives no other clue to which row failed.
        EXPECT_EQ(describe(result), expected) << "input: " << c.input;
    }
}

// Checks the last resort: when the default engine's template gives no usable URL, the text still
// ends up in a search, on the built-in results page.
TEST(InputResolution, FallsBackToTheBuiltInSearchPage) {
    // The template does contain %s, so the fallback is triggered by the filled-in text not parsing
    // as an address and not by a missing placeholder.
    SearchEngineTerms broken{"", "not an address %s"};
    auto result = resolveInput("cats and dogs", broken, {});
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, ResolvedInput::Kind::search);
    EXPECT_EQ(result->url.absoluteString(), "zododezozod://results?q=cats%20and%20dogs");

    // Keywords need engines; without any, the whole text is searched.
    auto plain = resolveInput("w cats", kDefault, {});
    // Without engines "w" is an ordinary word, so it stays in the query as "w%20cats" and is not
    // stripped.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->url.absoluteString(), "https://search.example/?q=w%20cats");
}

// The text is encoded before it is inserted, so "100%" becomes "100%25" and cannot form a stray
// escape. Replacement is case-sensitive, which leaves %S as it is. A template without a
// placeholder is returned unchanged, and an empty one leads to the built-in page.
TEST(InputResolution, SearchURLFillsEveryPlaceholder) {
    struct Case {
        const char* text;
        const char* searchTemplate;
        const char* expected;
    } cases[] = {
        {"a b", "https://s.example/?q=%s", "https://s.example/?q=a%20b"},
        {"x", "https://s.example/%s?q=%s&Q=%S", "https://s.example/x?q=x&Q=%S"},
        {"x", "https://s.example/fixed", "https://s.example/fixed"},
        {"100%", "https://s.example/?q=%s", "https://s.example/?q=100%25"},
        {"x", "", "zododezozod://results?q=x"},
        {"caf\xC3\xA9", "https://s.example/?q=%s", "https://s.example/?q=caf%C3%A9"},
    };
    for (const auto& c : cases) {
        auto url = searchURL(c.text, c.searchTemplate);
        // Stops the whole test on an empty result, since the next line dereferences it; later rows
        // are then not run.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->absoluteString(), c.expected) << c.searchTemplate;
    }
}

// Unreserved ASCII, letters, digits and combining marks pass through, and other characters are
// escaped byte by byte in UTF-8, so the three-byte euro sign gives three escapes. Accented letters
// are still raw at this stage; they appear as "caf%C3%A9" in the searchURL test because the
// finished URL is escaped when parsed.
TEST(InputResolution, EncodesSearchQueries) {
    struct Case {
        std::string query;
        std::string encoded;
    } cases[] = {
        {"a b", "a%20b"},
        {"a+b & c", "a%2Bb%20%26%20c"},
        {"a b&c", "a%20b%26c"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},            // precomposed accented letter stays
        {"-._~", "-._~"},
        {"!*'();:@&=+$,/?#[]%", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25"},
        {"münchen", "münchen"},                   // letters of any script stay
        {"東京 2024", "東京%202024"},
        {"e\xCC\x81", "e\xCC\x81"},               // combining mark
        {"\xD9\xA3", "\xD9\xA3"},                 // Arabic-Indic digit three
        {"\xE2\x82\xAC", "%E2%82%AC"},            // euro sign: a symbol
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},     // emoji
        {"line\nbreak", "line%0Abreak"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeSearchQuery(c.query), c.encoded) << c.query;
}

// A colon is ambiguous between a scheme and a port. Digits up to the end or up to a "/" or "?"
// count as a port, so "localhost:3000?x" has no scheme, while "a:1b" has the scheme "a" because
// "1b" is not a number. "host.example:" therefore also reports a scheme here, although
// resolveInput ends up searching for it.
TEST(InputResolution, FindsExplicitSchemes) {
    struct Case {
        const char* text;
        // Expected in lower case whatever the input's case; nullopt means no scheme was found,
        // which differs from an empty string.
        std::optional<std::string> scheme;
    } cases[] = {
        {"https://a.example", "https"},
        {"HTTP://x", "http"},
        {"about:blank", "about"},
        {"web+app.v2-x:thing", "web+app.v2-x"},
        {"host.example:abc", "host.example"},
        {"host.example:", "host.example"},
        {"localhost:3000", std::nullopt},
        {"intranet.example:8080/x", std::nullopt},
        {"localhost:3000?x", std::nullopt},
        {"a:1b", "a"},
        {":x", std::nullopt},
        {"no colon", std::nullopt},
        {"1abc:x", std::nullopt},
        {"a_b:x", std::nullopt},
        {"[::1]:80", std::nullopt},
    };
    // Comparing the optionals directly also fails when one side is empty and the other holds a
    // value.
    for (const auto& c : cases) EXPECT_EQ(explicitScheme(c.text), c.scheme) << c.text;
}

TEST(InputResolution, GuessesWebAddresses) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: no guess
    } cases[] = {
        {"news.example", "https://news.example/"},
        {"news.example?q=1", "https://news.example/?q=1"},
        {"news.example#top", "https://news.example/#top"},
        {"example.org.:8080", "https://example.org:8080/"},
        {"localhost", "http://localhost/"},
        {"[::1]:8080", "http://[::1]:8080/"},
        {"[1:2:3:4:5:6:7:8]", "http://[1:2:3:4:5:6:7:8]/"},
        {"[::1]:99999", nullptr},  // the bracketed form's port is not range-checked here, but the parser rejects it
        {"[abc]", nullptr},
        {"[::1", nullptr},
        {"", nullptr},
        {"/path", nullptr},
        {"a@b.example", nullptr},
        {"b.example:99999", nullptr},
        {"b.example:", nullptr},
        {"cats", nullptr},
    };
    for (const auto& c : cases) {
        auto url = guessWebURL(c.text);
        if (!c.expected) {
            // Dereferencing url in the message is fine because GoogleTest evaluates it only when
            // the check fails, which means url holds a value.
            EXPECT_FALSE(url) << c.text << " -> " << url->absoluteString();
            // Keeps rows that expect no guess away from the checks below, which require a URL and
            // compare against a non-null string.
            continue;
        }
        EXPECT_TRUE(url) << c.text;
        // EXPECT_TRUE does not leave the loop on failure, so this guard prevents a dereference of
        // an empty result.
        if (url) {
            EXPECT_EQ(url->absoluteString(), c.expected) << c.text;
        }
    }
}

// An address can count as complete with nothing after the scheme's colon, as "mailto:" and
// "custom:" show; a host is not required.
TEST(InputResolution, ChecksCompleteAddresses) {
    struct Case {
        const char* address;
        bool complete;
    } cases[] = {
        {"https://a.example/", true}, {"file:///etc/hosts", true}, {"about:blank", true},
        {"mailto:", true},            {"custom:", true},           {"zododezozod://results?q=x", true},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.address);
        // Separates a parse failure from a wrong answer by isCompleteAddress, and ends the test
        // before the empty value is dereferenced.
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(isCompleteAddress(*url), c.complete) << c.address;
    }
}

// Matching ignores case. Four numeric parts, each in range, are local here even with a leading
// zero, but 256 or a different number of parts is invalid. Otherwise the last label decides much:
// "site.c", "site.c1" and "site.co-uk" are rejected, while "xn--p1ai" is accepted despite its
// digit and hyphens. Digits alone are fine in an earlier label, as in "1.example".
TEST(HostKind, ClassifiesHosts) {
    struct Case {
        std::string host;
        HostKind kind;
    } cases[] = {
        {"localhost", HostKind::local},
        {"LOCALHOST", HostKind::local},
        {"[::1]", HostKind::local},
        {"[garbage", HostKind::local},  // bracketed text is left to the URL parser
        {"printer.local", HostKind::local},
        {"nas.HOME", HostKind::local},
        {"dev.test", HostKind::local},
        {"a.internal", HostKind::local},
        {"router.lan", HostKind::local},
        {"app.localhost", HostKind::local},
        {"192.168.1.10", HostKind::local},
        {"010.0.0.1", HostKind::local},
        {"0.0.0.0", HostKind::local},
        {"192.168.1.256", HostKind::invalid},
        {"1.2.3", HostKind::invalid},
        {"1.2.3.4.5", HostKind::invalid},
        {"example.com", HostKind::public_},
        {"Sub.Example.COM", HostKind::public_},
        {"münchen.example", HostKind::public_},
        {"xn--mnchen-3ya.example", HostKind::public_},
        {"site.xn--p1ai", HostKind::public_},
        {"пример.рф", HostKind::public_},
        {"例え.テスト", HostKind::public_},
        {"a-b.example", HostKind::public_},
        {"1.example", HostKind::public_},
        {"cats", HostKind::invalid},
        {"", HostKind::invalid},
        {"a..b", HostKind::invalid},
        {".example", HostKind::invalid},
        {"example.", HostKind::invalid},
        {"-a.example", HostKind::invalid},
        {"a-.example", HostKind::invalid},
        {"a_b.example", HostKind::invalid},
        {"a b.example", HostKind::invalid},
        {"site.123", HostKind::invalid},
        {"site.c", HostKind::invalid},
        {"site.c1", HostKind::invalid},
        {"site.co-uk", HostKind::invalid},
        {std::string(63, 'a') + ".example", HostKind::public_},
        {std::string(64, 'a') + ".example", HostKind::invalid},
        // Labels are counted in characters, not bytes.
        {[] {
             // Builds a label of 63 two-byte letters, which is 126 bytes. It sits exactly on the
             // 63-character limit, so a check that counted bytes would wrongly reject it.
             std::string s;
             for (int i = 0; i < 63; ++i) s += "\xC3\xA9";
             return s;
         }() + ".example",
         HostKind::public_},
    };
    for (const auto& c : cases) EXPECT_EQ(hostKind(c.host), c.kind) << c.host;
}
