#include "base/Url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using quarn::Url;

namespace {

struct SerialisationCase {
    const char* input;
    const char* expected;  // nullptr: not an absolute URL
};

const SerialisationCase kSerialisationCases[] = {
    // Ordinary web addresses.
    {"https://example.com", "https://example.com/"},
    {"HTTPS://Example.COM:443/A/b", "https://example.com/A/b"},
    {"http://example.com:80/", "http://example.com/"},
    {"http://example.com:8080", "http://example.com:8080/"},
    {"http://example.com:0080/", "http://example.com/"},
    {"http://example.com:/x", "http://example.com/x"},
    {"https://example.com/a/./b/../c", "https://example.com/a/c"},
    {"https://example.com/a/%2e%2E/b", "https://example.com/b"},
    {"https://example.com/a/..", "https://example.com/"},
    {"https://example.com/../../x", "https://example.com/x"},
    {"https://example.com//double", "https://example.com//double"},
    {"https://example.com/some page", "https://example.com/some%20page"},
    {"https://example.com/café?q=café#café", "https://example.com/caf%C3%A9?q=caf%C3%A9#caf%C3%A9"},
    {"https://example.com/a%2Fb%zz", "https://example.com/a%2Fb%zz"},
    {"https://example.com/{x}`^", "https://example.com/%7Bx%7D%60%5E"},
    {"https://example.com/?q='a b'<>", "https://example.com/?q=%27a%20b%27%3C%3E"},
    {"https://example.com/#a b`", "https://example.com/#a%20b%60"},
    {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
    {"http:////example.com/", "http://example.com/"},
    {"  https://example.com/\t\n ", "https://example.com/"},
    {"https://exa\nmple.com/", "https://example.com/"},
    // Credentials.
    {"https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/"},
    {"https://user:@example.com/", "https://user@example.com/"},
    {"https://:@example.com/", "https://example.com/"},
    {"https://a@b@example.com/", "https://a%40b@example.com/"},
    // Host forms.
    {"https://münchen.example/", "https://xn--mnchen-3ya.example/"},
    {"https://MÜNCHEN.example/", "https://xn--mnchen-3ya.example/"},
    {"https://xn--mnchen-3ya.example/", "https://xn--mnchen-3ya.example/"},
    {"https://caf%C3%A9.example/", "https://xn--caf-dma.example/"},
    {"https://EXAMPLE.com./", "https://example.com./"},
    {"http://192.168.1.10:8080/", "http://192.168.1.10:8080/"},
    {"http://0x7f.1/", "http://127.0.0.1/"},
    {"http://010.0.0.1/", "http://8.0.0.1/"},
    {"http://2130706433/", "http://127.0.0.1/"},
    {"http://[::1]:8080/x", "http://[::1]:8080/x"},
    {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
    {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
    // Other schemes.
    {"about:blank", "about:blank"},
    {"ABOUT:Blank", "about:Blank"},
    {"data:text/plain,hi there", "data:text/plain,hi there"},
    {"javascript:alert(1)", "javascript:alert(1)"},
    {"mailto:someone@example.com?subject=Hi%20there", "mailto:someone@example.com?subject=Hi%20there"},
    {"localhost:3000", "localhost:3000"},
    {"file:///home/a/My File.txt", "file:///home/a/My%20File.txt"},
    {"file:/etc/hosts", "file:///etc/hosts"},
    {"file://localhost/etc/hosts", "file:///etc/hosts"},
    {"file://server/share", "file://server/share"},
    {"file:///C:/a/../..", "file:///C:/"},
    {"zododezozod://results?q=a%20b", "zododezozod://results?q=a%20b"},
    {"zododezozod://Results/Path", "zododezozod://Results/Path"},
    {"custom+app.v2://x/y?z#w", "custom+app.v2://x/y?z#w"},
    {"foo://", "foo://"},
    {"foo:/a//b", "foo:/a//b"},
    {"foo:/.//b", "foo:/.//b"},
    {"ftp://files.example:21/x", "ftp://files.example/x"},
    {"wss://chat.example:443/", "wss://chat.example/"},
    // Not absolute URLs, or not complete ones.
    {"", nullptr},
    {"example.com", nullptr},
    {"/path/only", nullptr},
    {"1http://x/", nullptr},
    {"ht tp://x/", nullptr},
    {"http://", nullptr},
    {"http:stuff", nullptr},
    {"http:/example.com", nullptr},
    {"https://user@/", nullptr},
    {"http://exa mple.com/", nullptr},
    {"http://exa<mple.com/", nullptr},
    {"http://%41%zz.com/", nullptr},
    {"http://example.com:65536/", nullptr},
    {"http://example.com:8o/", nullptr},
    {"http://999.1.1.1/", nullptr},
    {"http://1.2.3.4.5/", nullptr},
    {"http://[::1/", nullptr},
    {"http://[1:2:3]/", nullptr},
    {"http://[::1]x/", nullptr},
    {"https://a\xE2\x80\x8D" "b.example/", nullptr},
    {"file:", nullptr},
    {"file:notes.txt", nullptr},
    {"foo://@/x", nullptr},
    {"foo://:80/x", nullptr},
    {"foo://a b/", nullptr},
    {"https://bad\xff.example/", nullptr},
};

}  // namespace

TEST(Url, SerialisesLikeTheWebEngine) {
    for (const auto& c : kSerialisationCases) {
        auto url = Url::parse(c.input);
        if (!c.expected) {
            EXPECT_FALSE(url) << c.input << " -> " << url->absoluteString();
            continue;
        }
        EXPECT_TRUE(url) << c.input;
        if (url) {
            EXPECT_EQ(url->absoluteString(), c.expected) << c.input;
            // The serialisation is a fixed point.
            auto again = Url::parse(url->absoluteString());
            ASSERT_TRUE(again) << c.expected;
            EXPECT_EQ(again->absoluteString(), c.expected);
        }
    }
}

TEST(Url, ExposesItsParts) {
    auto url = Url::parse("HTTPS://User:Pw@Sub.Example.COM:8443/a/b?x=1&y#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->isSpecial());
    EXPECT_EQ(url->host(), "sub.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->user(), "User");
    EXPECT_EQ(url->password(), "Pw");
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), "x=1&y");
    EXPECT_EQ(url->fragment(), "frag");

    auto plain = Url::parse("https://example.com");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port(), std::nullopt);
    EXPECT_EQ(plain->path(), "/");
    EXPECT_FALSE(plain->query());
    EXPECT_FALSE(plain->fragment());
    EXPECT_FALSE(plain->hasCredentials());

    auto emptyParts = Url::parse("https://example.com/?#");
    ASSERT_TRUE(emptyParts);
    EXPECT_EQ(emptyParts->query(), "");
    EXPECT_EQ(emptyParts->fragment(), "");
    EXPECT_EQ(emptyParts->absoluteString(), "https://example.com/?#");
    EXPECT_NE(*emptyParts, *plain);
}

TEST(Url, SchemesWithoutAuthorityHaveOpaquePaths) {
    struct Case {
        const char* input;
        const char* scheme;
        const char* path;
        bool opaque;
        bool authority;
    } cases[] = {
        {"about:blank", "about", "blank", true, false},
        {"mailto:someone@example.com", "mailto", "someone@example.com", true, false},
        {"data:text/plain,hi", "data", "text/plain,hi", true, false},
        {"javascript:void(0)", "javascript", "void(0)", true, false},
        {"localhost:3000", "localhost", "3000", true, false},
        {"file:///etc/hosts", "file", "/etc/hosts", false, true},
        {"urn:/a/b", "urn", "/a/b", false, false},
        {"zododezozod://results?q=x", "zododezozod", "", false, true},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->scheme(), c.scheme) << c.input;
        EXPECT_EQ(url->path(), c.path) << c.input;
        EXPECT_EQ(url->hasOpaquePath(), c.opaque) << c.input;
        EXPECT_EQ(url->hasAuthority(), c.authority) << c.input;
        EXPECT_EQ(url->host(), c.authority && std::string(c.scheme) != "file" ? "results" : "") << c.input;
    }
}

TEST(Url, KeepsAnEmptyPasswordApartFromNone) {
    auto withColon = Url::parse("https://:@example.com/");
    auto atOnly = Url::parse("https://@example.com/");
    ASSERT_TRUE(withColon && atOnly);
    EXPECT_EQ(withColon->password(), "");
    EXPECT_TRUE(withColon->hasCredentials());
    EXPECT_FALSE(atOnly->password());
    EXPECT_FALSE(atOnly->hasCredentials());
    // Both serialise without user-info, as the web engine reports them.
    EXPECT_EQ(withColon->absoluteString(), atOnly->absoluteString());
}

TEST(Url, DropsUserInfoAndFragment) {
    auto url = Url::parse("https://alice:secret@example.com/a?b#c");
    ASSERT_TRUE(url);
    auto bare = url->withoutUserInfo();
    EXPECT_EQ(bare.absoluteString(), "https://example.com/a?b#c");
    EXPECT_FALSE(bare.hasCredentials());
    EXPECT_EQ(url->withoutFragment().absoluteString(), "https://alice:secret@example.com/a?b");
    EXPECT_EQ(bare.withoutFragment(), *Url::parse("https://example.com/a?b"));
}

TEST(Url, ShowsPunycodeHostsInTheirScript) {
    struct Case {
        const char* input;
        const char* host;
        const char* unicodeHost;
    } cases[] = {
        {"https://münchen.example/", "xn--mnchen-3ya.example", "münchen.example"},
        {"https://xn--80ak6aa92e.com/", "xn--80ak6aa92e.com", "аррӏе.com"},
        {"https://example.com/", "example.com", "example.com"},
        {"http://[::1]/", "[::1]", "[::1]"},
        {"https://xn--zz.example/", nullptr, nullptr},  // broken punycode is not a host
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.input);
        if (!c.host) {
            EXPECT_FALSE(url) << c.input;
            continue;
        }
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->unicodeHost(), c.unicodeHost);
    }
}

TEST(Url, EqualityAndHashingGoByTheAbsoluteText) {
    auto a = Url::parse("HTTPS://EXAMPLE.com:443");
    auto b = Url::parse("https://example.com/");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    std::unordered_set<Url> set{*a};
    EXPECT_TRUE(set.contains(*b));
}

// hostOf reads plain addresses without the full parse; on every text it must
// give what the full parse gives, failures included.
TEST(Url, HostOfGivesWhatTheFullParseGives) {
    const auto parsedHost = [](std::string_view text) -> std::optional<std::string> {
        auto url = Url::parse(text);
        if (!url) return std::nullopt;
        return url->host();
    };
    std::vector<std::string> texts;
    for (const auto& c : kSerialisationCases) texts.emplace_back(c.input);
    // Texts put together from parts at the edges of the plain form.
    const std::vector<std::string> schemes = {"http", "HTTPS", "wss", "ftp", "file", "foo", "zododezozod", "a+b.c-d",
                                              "1x", ""};
    const std::vector<std::string> separators = {"://", "://", "://", ":", ":/", ":///", ":\\\\", ":/\\"};
    const std::vector<std::string> userInfo = {"", "", "", "u@", "u:p@", "@", ":@"};
    const std::vector<std::string> labels = {"a", "shop", "Ex-ample", "_x", "-", "xn--mnchen-3ya", "XN--zz",
                                             "axn--b", "münchen", "%41", "0x7f", "0X", "127", "08", "1e", "c",
                                             "", "a b", "[::1]", "C:", "localhost", "a\tb"};
    const std::vector<std::string> ports = {"", "", "", ":", ":80", ":443", ":65535", ":65536", ":8o", "::1"};
    const std::vector<std::string> tails = {"", "/", "/p?q#f", "?q", "#f", "\\x", " ", "\t", "/caf\xC3\xA9",
                                            "/\xff", "@x/", "/a:b@c", "<", "/a\tb", "/\x01\n", "/ x"};
    std::mt19937 random(11);
    const auto any = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    for (int i = 0; i < 20000; ++i) {
        std::string text = (random() % 8 == 0 ? " " : "") + any(schemes) + any(separators) + any(userInfo);
        const int count = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < count; ++k) text += (k ? "." : "") + any(labels);
        if (random() % 6 == 0) text += ".";
        texts.push_back(text + any(ports) + any(tails));
    }
    int plain = 0;  // texts the full parse took with a host
    for (const auto& text : texts) {
        const auto expected = parsedHost(text);
        EXPECT_EQ(Url::hostOf(text), expected) << text;
        if (expected && !expected->empty()) ++plain;
    }
    EXPECT_GT(plain, 1000) << "the generated texts hardly ever make an address with a host";
}
