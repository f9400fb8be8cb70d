/*
 * Checks the HTML page that wraps a video player's address in an iframe, and the filter that
 * decides which addresses may play. The page is a fixed head, the iframe with the address and an
 * autoplay suffix, and a fixed tail, so the tests can compare it as a whole or cut the address
 * back out of it.
 */
#include "search/EmbeddedPlayerPage.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Head and tail repeat the page's markup character for character, so a change to the page has to
// be made here too.
const std::string kHead =
    "<!doctype html><html><head><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
    "<style>html,body{margin:0;height:100%;background:#000}iframe{border:0;width:100%;height:100%}</style>"
    "</head>\n<body>";
const std::string kTail =
    " allow=\"autoplay; encrypted-media; picture-in-picture; fullscreen\" allowfullscreen"
    " referrerpolicy=\"strict-origin-when-cross-origin\"></iframe></body></html>";

// The parse result is used without a check, so the text has to be a valid address.
std::string htmlFor(const std::string& text) { return embeddedPlayerHTML(*Url::parse(text)); }

}  // namespace

TEST(EmbeddedPlayerPage, PageIsWrittenExactly) {
    EXPECT_EQ(htmlFor("https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"),
              kHead + "<iframe src=\"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?autoplay=1&playsinline=1\"" + kTail);
    // A query of its own gets the suffix appended unchanged.
    EXPECT_EQ(htmlFor("https://player.vimeo.com/video/76979871?h=8272103f6e&badge=0"),
              kHead + "<iframe src=\"https://player.vimeo.com/video/76979871?h=8272103f6e&badge=0?autoplay=1&playsinline=1\"" +
                  kTail);
    EXPECT_EQ(std::count(kHead.begin(), kHead.end(), '\n'), 1);
    EXPECT_EQ(EmbeddedPlayerPage::baseAddress(), "https://api.quarn.io/");
}

TEST(EmbeddedPlayerPage, AddressCannotLeaveTheAttribute) {
    // Whatever the address parser leaves in place, nothing that ends the
    // attribute or the element reaches the page.
    const char* attempts[] = {
        "https://www.youtube-nocookie.com/embed/x\"><script>alert(1)</script>",
        "https://www.youtube-nocookie.com/embed/x?a=\"onload=\"alert(1)",
        "https://www.youtube-nocookie.com/embed/x#\"><img src=x onerror=alert(1)>",
        "https://www.youtube-nocookie.com/embed/x?q=a b\tc",
        "https://user\"x@www.youtube-nocookie.com/embed/x",
    };
    for (const char* attempt : attempts) {
        auto address = Url::parse(attempt);
        // An address that the parser refuses never gets as far as a page, so there is nothing to
        // check for it.
        if (!address) continue;
        const std::string html = embeddedPlayerHTML(*address);
        // 13 is the length of the searched text, which puts start at the first character of the
        // address. The next quote ends the attribute, just as it would for an HTML parser.
        const auto start = html.find("<iframe src=\"") + 13;
        const auto end = html.find('"', start);
        const std::string src = html.substr(start, end - start);
        EXPECT_EQ(src.find_first_of("<> \t\n\r"), std::string::npos) << attempt;
        EXPECT_TRUE(src.ends_with("?autoplay=1&playsinline=1")) << attempt << " -> " << src;
        // The fixed tail must follow that quote directly. A quote from the address would have
        // ended the attribute early and left other text here.
        EXPECT_EQ(html.substr(end), "\"" + kTail) << attempt;
        // The head has 8 of these signs, the iframe 1 and the tail 3, so a thirteenth would be an
        // element from the address.
        EXPECT_EQ(std::count(html.begin(), html.end(), '<'), 12) << attempt;
    }
}

TEST(EmbeddedPlayerPage, OnlySecureAddressesOfTheThreeEmbedHostsPlay) {
    // The host must match as a whole: neither a longer host that begins with an allowed one nor an
    // allowed address inside the query is enough. Naming port 443 explicitly makes no difference.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.youtube-nocookie.com/embed/abc", true},
        {"https://player.vimeo.com/video/1", true},
        {"https://www.dailymotion.com/embed/video/x7", true},
        {"https://www.dailymotion.com:443/embed/video/x7", true},
        {"http://www.youtube-nocookie.com/embed/abc", false},
        {"HTTPS://www.youtube-nocookie.com/embed/abc", false},  // the scheme as written
        {"Https://player.vimeo.com/video/1", false},
        {"https://www.youtube.com/embed/abc", false},  // not the no-cookie host
        {"https://vimeo.com/1", false},
        {"https://dailymotion.com/embed/video/x7", false},
        {"https://www.youtube-nocookie.com.evil.example/embed/abc", false},
        {"https://evil.example/?https://www.youtube-nocookie.com/", false},
        {"https:///embed/abc", false},  // no host
        {"https:", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [text, plays] : cases) EXPECT_EQ(EmbeddedPlayerPage::playableAddress(text).has_value(), plays) << text;
}
