/*
 * Feeds small texts to parseBlockList and compares the complete host list that comes back, then
 * tests isBlockableHost, the check on single names. The tables cover the accepted line forms, the
 * lines to be skipped, and the line breaks that separate them. Results are lower-cased, free of
 * duplicates and in ascending order, whatever the order of the input. The last test uses hostKind
 * as the reference for which names may be blocked.
 */
#include "tabs/BlockListParser.hpp"

#include "base/Text.hpp"
#include "library/HostKind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace {

using Hosts = std::vector<std::string>;

// The list may hold several lines; expected is the outcome for the whole text, already sorted.
struct ParseCase {
    std::string name;
    std::string list;
    Hosts expected;
};

TEST(BlockListParser, TakesOnlyWholeHostEntries) {
    const std::vector<ParseCase> cases = {
        // Hosts-file lines.
        {"address, host and comment", "0.0.0.0 Ads.Example.COM # tracker", {"ads.example.com"}},
        {"each accepted address", "127.0.0.1 a.example\n:: b.example\n::1 c.example\n0.0.0.0\td.example",
         {"a.example", "b.example", "c.example", "d.example"}},
        {"a single host", "tracker.example.org", {"tracker.example.org"}},
        {"several hosts after the address", "127.0.0.1 a.example b.example", {}},
        {"another address", "10.0.0.1 a.example\n192.168.1.1 b.example", {}},
        {"host followed by more text", "a.example b.example", {}},
        {"localhost", "127.0.0.1 localhost\nlocalhost\n::1 LOCALHOST", {}},
        {"single labels and IP addresses", "0.0.0.0 intranet\n0.0.0.0 0.0.0.0\n1.2.3.4\n0.0.0.0 [::1]", {}},
        {"local top-level names", "printer.local\nhost.lan\nsite.test\nrouter.home\nx.internal\na.localhost", {}},
        {"non-ASCII letters", "0.0.0.0 bücher.example\nmünchen.de\nexample.рф", {}},
        {"punycode is ASCII", "xn--bcher-kva.example\nexample.xn--p1ai", {"example.xn--p1ai", "xn--bcher-kva.example"}},
        {"bad labels", "-a.example\na-.example\na..example\na_b.example\n*.example.com\nexample.com/path\nexample.c",
         {}},
        {"too long", std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') + "." +
                         std::string(60, 'd') + ".com",  // 248 characters: fits
         {std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') + "." +
          std::string(60, 'd') + ".com"}},
        {"over 253 characters",
         std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(63, 'd') +
             ".com",
         {}},
        {"a label over 63 characters", std::string(64, 'a') + ".com", {}},
        {"comment after a single host", "a.example#note", {"a.example"}},
        // Domain rules.
        {"plain domain rule", "||Ads.Example.com^", {"ads.example.com"}},
        {"allowed options in any case",
         "||a.example^$third-party\n||b.example^$3P\n||c.example^$ALL\n||d.example^$third-party,3p,,all\n||e.example^$",
         {"a.example", "b.example", "c.example", "d.example", "e.example"}},
        {"other options", "||a.example^$script\n||b.example^$third-party,image\n||c.example^$domain=x.example", {}},
        {"no closing caret", "||a.example\n||b.example$third-party", {}},
        {"path or wildcard", "||a.example/ads^\n||*.b.example^\n||c.example^*", {}},
        {"domain rule naming an address or a local name", "||127.0.0.1^\n||localhost^\n||printer.local^", {}},
        // Skipped lines.
        {"comments and headers", "! title\n# comment\n[Adblock Plus 2.0]\n#a.example", {}},
        {"exceptions", "@@||a.example^\n@@b.example", {}},
        {"element hiding", "a.example##.ad\nb.example#@#.ad\nc.example#?#div\n##.banner", {}},
        // Whole lists.
        {"duplicates and case", "A.example\na.example\n0.0.0.0 a.EXAMPLE\n||a.example^", {"a.example"}},
        {"ascending order", "c.example\na.example\nb.example", {"a.example", "b.example", "c.example"}},
        {"empty text", "", {}},
        {"blank lines and surrounding spaces", "\n\n  \t a.example \t\n\u00a0b.example\u3000\n",
         {"a.example", "b.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares order and number as well as names, so a duplicate or an unsorted result fails
        // too.
        EXPECT_EQ(parseBlockList(c.list), c.expected);
    }
}

TEST(BlockListParser, SplitsLinesAtEveryKindOfLineBreak) {
    // The last three take two or three bytes each in UTF-8, so looking for single control
    // characters is not enough. "\r\n" may count as two breaks, since the empty line between them
    // adds nothing.
    const std::vector<std::string> breaks = {"\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\u2029"};
    for (const auto& lineBreak : breaks) {
        // PrintToString makes the control characters visible in a failure message.
        SCOPED_TRACE(testing::PrintToString(lineBreak));
        // One line of each form. A missed break would join two entries into a line that fits no
        // form, and both hosts would be lost.
        EXPECT_EQ(parseBlockList("a.example" + lineBreak + "0.0.0.0 b.example" + lineBreak + "||c.example^"),
                  (Hosts{"a.example", "b.example", "c.example"}));
    }
}

// The blockable-host test works on bytes for speed; it must agree with the
// address bar's host rules on every ASCII name.
TEST(BlockListParser, BlockableHostAgreesWithTheAddressBarRules) {
    // Many names sit on either side of a limit, such as host.home and host.home2, or labels of 63
    // and 64 characters. No expected values are given, because hostKind supplies them.
    const std::vector<std::string> hosts = {
        "example.com", "EXAMPLE.Com", "a.b.c.example", "example", "localhost", "a.localhost", "host.local",
        "host.test", "host.internal", "host.lan", "host.home", "host.home2", "1.2.3.4", "1.2.3.256", "1.2.3",
        "1.2.3.4.5", "example.c0m", "example.co", "example.c", "example.xn--p1ai", "x.xn--", "-x.example",
        "x-.example", "x..example", ".example", "example.", "a_b.example", "a b.example", "[::1]", "123.example",
        "example.123", "xn--bcher-kva.example", std::string(63, 'a') + ".example", std::string(64, 'a') + ".example",
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host);
        // Only hostKind gets the lower-cased name. isBlockableHost takes the raw one, so it has to
        // handle upper case by itself.
        EXPECT_EQ(isBlockableHost(host), hostKind(text::toLower(host)) == HostKind::public_);
    }
    EXPECT_FALSE(isBlockableHost("bücher.example")) << "public for the address bar, but not ASCII";
    // The sign itself is not ASCII, so the name must be judged by its lower-case form. "ü" stays
    // outside ASCII in either case, which is why the name above fails.
    EXPECT_TRUE(isBlockableHost("TRAC\u212A.example")) << "KELVIN SIGN lower-cases to an ASCII k";
}

}  // namespace
}  // namespace quarn
