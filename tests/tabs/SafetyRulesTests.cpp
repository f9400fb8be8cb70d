/*
 * Checks the rules that guard browsing and downloads: which warnings an address earns, whether a
 * navigation may go ahead, which part of a host names the site, which hosts are this computer, and
 * how a file name is made usable and rated. Most tests run a table of inputs through one free
 * function and print the input on failure, so a wrong row can be found without stepping through
 * the loop. The tests share no state.
 */
#include "tabs/DownloadRisk.hpp"
#include "tabs/SafetyRules.hpp"
#include "tabs/URLWarning.hpp"

#include "base/Text.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace quarn;
using W = URLWarning;

namespace {

// Parses a table's address. A text that does not parse fails the test but falls back to
// about:blank, so the rest of the table is still judged.
Url url(const char* text) {
    auto u = Url::parse(text);
    EXPECT_TRUE(u) << text;
    return u ? *u : *Url::parse("about:blank");
}

// Joins the warnings' names with commas, so a comparison covers their order as well as their
// presence and a failure prints readable names. No warnings give an empty string.
std::string names(const std::vector<W>& warnings) {
    std::string out;
    for (auto w : warnings) out += std::string(out.empty() ? "" : ",") + std::string(rawValue(w));
    return out;
}

}  // namespace

// A numeric host other than loopback earns its own warning in place of the transport one: the rows
// with plain http and an IP address expect a single entry. Loopback, and names under localhost,
// local and test, are exempt from the transport warning.
TEST(URLWarning, ListsTheWarningsOfAnAddress) {
    // Sub-levels are counted below the registrable domain: a.b.c.d.example.com has four, a, b, c
    // and d, and is warned about, while three pass. An empty user name and password still count as
    // credentials when the colon is there, but a bare @ does not. Ports 8080 and 8443 pass, as
    // does 443 with plain http; 81 and 8444 do not.
    struct Case {
        const char* address;
        std::vector<W> warnings;
    } cases[] = {
        // Only web addresses are judged.
        {"ftp://user:pw@1.2.3.4:21/x", {}},
        {"mailto:someone@example.com", {}},
        {"data:text/html,hi", {}},
        {"file:///etc/passwd", {}},
        {"about:blank", {}},
        {"https://example.com/", {}},
        // Credentials.
        {"http://user@example.com/", {W::embeddedCredentials, W::insecureTransport}},
        {"https://:@example.com/", {W::embeddedCredentials}},
        {"https://user:@example.com/", {W::embeddedCredentials}},
        {"https://@example.com/", {}},
        // International names: punycode, and letters of several alphabets in one label.
        {"https://xn--mnchen-3ya.example/", {W::punycodeHost}},
        {"https://münchen.example/", {W::punycodeHost}},
        {"https://p\xD0\xB0ypal.com/", {W::punycodeHost, W::mixedScriptHost}},  // Cyrillic а among Latin letters
        {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example/", {W::punycodeHost}},  // all-Cyrillic label
        {"https://\xCE\xB1\xCE\xB2\xCE\xB3-abc.example/", {W::punycodeHost, W::mixedScriptHost}},  // Greek and Latin
        // Numeric hosts.
        {"http://192.168.1.20/", {W::ipAddressHost}},
        {"http://127.0.0.1:5000/", {}},
        {"https://8.8.8.8/", {W::ipAddressHost}},
        {"http://0x08.8.8.8/", {W::ipAddressHost}},
        {"http://[::1]/", {}},
        {"http://[2001:db8::1]:9000/", {W::ipAddressHost}},
        // Transport.
        {"http://example.com/", {W::insecureTransport}},
        {"http://localhost:3000/", {}},
        {"http://app.localhost/", {}},
        {"http://printer.local:631/", {}},
        {"http://dev.test/", {}},
        // Sub-levels.
        {"https://a.b.c.d.example.com/", {W::excessiveSubdomains}},
        {"https://b.c.d.example.com/", {}},
        {"http://a.b.c.d.example.com:81/", {W::insecureTransport, W::excessiveSubdomains, W::nonStandardPort}},
        // Ports.
        {"https://example.com:8443/", {}},
        {"https://example.com:8080/", {}},
        {"http://example.com:443/", {W::insecureTransport}},
        {"https://example.com:8444/", {W::nonStandardPort}},
        {"https://example.com:443/", {}},
        {"http://localhost:1234/", {}},
        // Everything at once, in case order.
        {"http://u:p@xn--mnchen-3ya.b.c.d.e.example:81/",
         {W::embeddedCredentials, W::punycodeHost, W::insecureTransport, W::excessiveSubdomains, W::nonStandardPort}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(urlWarnings(url(c.address))), names(c.warnings)) << c.address;
}

// A label is mixed when Latin letters stand beside Cyrillic or Greek ones. The check starts afresh
// at each dot, so a Cyrillic label under com passes, and digits or Han characters beside other
// letters change nothing.
TEST(URLWarning, JudgesMixedScriptsLabelByLabel) {
    struct Case {
        const char* host;
        bool mixed;
    } cases[] = {
        {"example.com", false},
        {"p\xD0\xB0ypal.com", true},                               // Latin + Cyrillic а
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.com", false},  // Cyrillic label, Latin label
        {"\xCE\xB1\xCE\xB2\xCE\xB3.example", false},               // Greek label alone
        {"a\xCE\xB1.example", true},                               // Latin + Greek
        {"\xC3\xA9\xD0\xB6.example", true},                        // é (Latin-1 supplement) + Cyrillic ж
        {"abc\xE6\x9D\xB1.example", false},                        // Han is neither
        {"123\xD0\xB6.example", false},                            // digits are not letters
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasMixedScripts(c.host), c.mixed) << c.host;
}

TEST(URLWarning, HasNamesAndMessages) {
    // The count catches a list that gained or lost an entry; the loop then checks that each listed
    // warning's name converts back to it and that it has a message.
    ASSERT_EQ(kAllURLWarnings.size(), 7u);
    EXPECT_EQ(rawValue(W::embeddedCredentials), "embeddedCredentials");
    EXPECT_EQ(rawValue(W::nonStandardPort), "nonStandardPort");
    for (auto w : kAllURLWarnings) {
        EXPECT_EQ(urlWarningFromRaw(rawValue(w)), w);
        EXPECT_FALSE(message(w).empty());
    }
    EXPECT_FALSE(urlWarningFromRaw("unknown"));
    EXPECT_EQ(message(W::insecureTransport), "The connection is not encrypted. Do not enter passwords or card numbers.");
    EXPECT_EQ(message(W::embeddedCredentials),
              "The address contains a user name before the site name, a common way to disguise the real destination.");
}

// Who asked, and in which frame, matters differently for each scheme. Search results need both the
// main frame and the user; data: is refused in the main frame even when the user asked, yet
// allowed in a sub-frame; file: needs either the user or a source page that is itself a file;
// addresses for other applications leave from the main frame only.
TEST(SafetyRules, DecidesNavigationsByScheme) {
    using K = NavigationOutcome::Kind;
    struct Case {
        std::optional<Url> address;
        bool mainFrame, userInitiated, sourceIsFile;
        K kind;
        const char* reason;
    } cases[] = {
        {std::nullopt, true, true, false, K::block, "missing scheme"},
        {url("https://a.example/"), false, false, false, K::allow, ""},
        {url("HTTP://a.example/"), true, false, false, K::allow, ""},
        {url("about:blank"), false, false, false, K::allow, ""},
        {url("blob:https://a.example/1"), false, false, false, K::allow, ""},
        {url("zododezozod://results?q=x"), true, true, false, K::allow, ""},
        {url("ZODODEZOZOD://results?q=x"), true, false, false, K::block, "search pages are opened by the user only"},
        {url("zododezozod://results?q=x"), false, true, false, K::block, "search pages are opened by the user only"},
        {url("javascript:alert(1)"), true, true, false, K::block, "script URLs are never navigated to"},
        {url("vbscript:x"), false, true, false, K::block, "script URLs are never navigated to"},
        {url("data:text/html,hi"), true, true, false, K::block, "top-level data: URLs are blocked"},
        {url("data:text/html,hi"), false, false, false, K::allow, ""},
        {url("file:///etc/hosts"), true, true, false, K::allow, ""},
        {url("file:///etc/hosts"), false, false, true, K::allow, ""},
        {url("file:///etc/hosts"), true, false, false, K::block, "web pages cannot open local files"},
        {url("mailto:someone@example.com"), true, false, false, K::external, ""},
        {url("custom-app://open"), true, true, false, K::external, ""},
        {url("mailto:someone@example.com"), false, true, false, K::block, "sub-frames cannot open external applications"},
    };
    for (const auto& c : cases) {
        auto outcome = navigationBlockReason(c.address, c.mainFrame, c.userInitiated, c.sourceIsFile);
        std::string label = c.address ? c.address->absoluteString() : "(none)";
        EXPECT_EQ(outcome.kind, c.kind) << label;
        EXPECT_EQ(outcome.reason, c.reason) << label;
    }
}

// The result is the public suffix plus one label. For shop.example.co.uk the suffix is co.uk, so
// example.co.uk remains; a host that is itself a suffix, such as co.uk, comes back whole. Letter
// case is folded, a leading or trailing dot is dropped, and IP addresses and single labels are
// returned as they are.
TEST(SafetyRules, FindsTheRegistrableDomain) {
    // In the wildcard rows the suffix itself is one label longer: under sch.uk, example.sch.uk is
    // a suffix, so a.example.sch.uk is already a whole site and loses nothing.
    struct Case {
        const char* host;
        const char* site;
    } cases[] = {
        {"a.b.example.com", "example.com"},
        {"shop.example.co.uk", "example.co.uk"},
        {"shop.example.io", "example.io"},
        {"News.Example.ORG", "example.org"},
        {"example.org", "example.org"},
        {"Example.ORG", "example.org"},
        {"localhost", "localhost"},
        {"192.168.0.1", "192.168.0.1"},
        {"", ""},
        {"a.b.example.com.", "example.com"},
        {"x.y.gouv.fr", "y.gouv.fr"},
        {"x.y.gov.com", "gov.com"},  // the top label must have two characters
        {"x.example.ne.jp", "example.ne.jp"},
        {"x.y.qc.ca", "y.qc.ca"},
        {"x.y.ac.at", "y.ac.at"},
        {"x.y.on.ca", "y.on.ca"},
        {"x.y.bc.ca", "y.bc.ca"},
        {"x.y.ab.ca", "y.ab.ca"},
        {"x.y.or.jp", "y.or.jp"},
        {"x.y.com.au", "y.com.au"},
        {"x.y.org.br", "y.org.br"},
        {"x.y.net.nz", "y.net.nz"},
        {"x.y.edu.pl", "y.edu.pl"},
        {"x.y.gov.uk", "y.gov.uk"},
        {"x.y.biz.uk", "biz.uk"},
        {"co.uk", "co.uk"},
        {"a.xn--mnchen-3ya.xn--p1ai", "xn--mnchen-3ya.xn--p1ai"},
        // The public suffix list's private entries and wildcards are suffixes like any other.
        {"alice.github.io", "alice.github.io"},
        {"www.Alice.GitHub.io", "alice.github.io"},
        {"github.io", "github.io"},
        {"a.b.x.compute.amazonaws.com", "b.x.compute.amazonaws.com"},
        {"a.example.sch.uk", "a.example.sch.uk"},
        {"x.y.example.pvt.k12.ma.us", "example.pvt.k12.ma.us"},
        {"[::1]", "[::1]"},
        {".example.org", "example.org"},
    };
    for (const auto& c : cases) EXPECT_EQ(registrableDomain(c.host), c.site) << c.host;
}

TEST(SafetyRules, RecognisesThisComputer) {
    struct Case {
        const char* host;
        bool local;
    } cases[] = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"api.localhost", true},
        {"a.localhost", true},
        {"A.LocalHost", true},
        {"localhost.example.com", false},
        {"notlocalhost", false},
        {"127.0.0.1", true},
        {"127.8.8.8", true},
        {"127.255.255.255", true},
        {"127.1", true},
        {"0x7f.0.0.1", true},
        {"0177.0.0.1", true},
        {"2130706433", true},
        {"127.attacker.example", false},
        {"127.0.0.1.attacker.example", false},
        {"127.0.0.1.", false},
        {"127.0.0.1 x", false},
        {"127.0.0.256", false},
        {"128.0.0.1", false},
        {"126.255.255.255", false},
        {"10.0.0.1", false},
        {"127example.com", false},
        {"[::1]", true},
        {"::1", true},
        {"[::2]", false},
        {"::2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLocalHost(c.host), c.local) << c.host;
}

TEST(SafetyRules, SanitisesFileNames) {
    struct Case {
        std::string proposed;
        std::string expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../notes/todo.txt", "todo.txt"},
        {"C:\\Users\\a\\report.pdf", "report.pdf"},
        {"dir/", "dir"},
        {"..hidden", "hidden"},
        {".", "download"},
        {"..", "download"},
        {"name. . ..", "name"},
        {"   ", "download"},
        {"", "download"},
        {"///", "download"},
        {"a:b.txt", "ab.txt"},
        {"tab\there\n.txt", "tabhere.txt"},
        {"del\x7F.txt", "del.txt"},
        {"\xE2\x80\xAEtxt.exe", "txt.exe"},                         // right-to-left override
        {"a\xE2\x80\x8B\xE2\x80\x8F\xE2\x81\xA6z.txt", "az.txt"},  // zero-width space, RLM, isolate
        {"\xC2\xA0 name.txt\xE2\x80\x83", "name.txt"},             // no-break and em spaces trimmed
        {"caf" "e\xCC\x81.txt", "caf\xC3\xA9.txt"},                // NFC
        {"what?*<>|\".txt", "what?*<>|\".txt"},
        {"bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizedFileName(c.proposed), c.expected) << c.proposed;
}

TEST(SafetyRules, CutsLongFileNamesToWholeCharacters) {
    // 300 bytes ending in .pdf: cut to at most 200 bytes, still .pdf.
    std::string longName = std::string(296, 'a') + ".pdf";
    std::string cut = sanitizedFileName(longName);
    // The extension counts towards the 200 bytes: .pdf takes 4, which leaves 196 for the base.
    EXPECT_EQ(cut, std::string(196, 'a') + ".pdf");

    // Exactly 200 bytes stays; 201 is cut.
    EXPECT_EQ(sanitizedFileName(std::string(196, 'b') + ".txt").size(), 200u);
    EXPECT_EQ(sanitizedFileName(std::string(197, 'b') + ".txt"), std::string(196, 'b') + ".txt");

    // Multi-byte characters are never split: 95 × "é" (2 bytes) then flags of two 4-byte scalars each.
    std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    std::string base;
    for (int i = 0; i < 95; ++i) base += "\xC3\xA9";
    for (int i = 0; i < 10; ++i) base += flag;
    std::string result = sanitizedFileName(base + ".jpeg");
    // The base may hold 195 bytes; the first flag would end at 198, and half a flag is not a character.
    EXPECT_EQ(result, base.substr(0, 190) + ".jpeg");
    // Cutting between code points would keep half a flag, 190 + 4 bytes, and still pass this
    // check; the exact comparison above is what rules that out.
    EXPECT_TRUE(text::isValidUtf8(result));

    // An extension of 21 bytes or more is dropped, but still shortens the base's limit.
    std::string ext21(21, 'x'), ext20(20, 'y');
    // The dot counts too: 200 - 22 leaves 178 bytes, although the extension itself is then left
    // off.
    EXPECT_EQ(sanitizedFileName(std::string(250, 'c') + "." + ext21), std::string(178, 'c'));
    // Twenty bytes are still accepted: 179 for the base, 1 for the dot and 20 for the extension
    // fill the 200 exactly.
    EXPECT_EQ(sanitizedFileName(std::string(250, 'c') + "." + ext20), std::string(179, 'c') + "." + ext20);
    // No extension: the whole 200 bytes go to the name.
    EXPECT_EQ(sanitizedFileName(std::string(250, 'd')), std::string(200, 'd'));
    // A huge extension leaves a limit of one byte, never less.
    EXPECT_EQ(sanitizedFileName("ab." + std::string(250, 'e')), "a");

    // One character larger than the whole budget leaves a usable name.
    std::string oneCharacter = "a";
    for (int i = 0; i < 150; ++i) oneCharacter += "\xCC\x81";  // 300 bytes of combining marks
    // The base may hold 196 bytes but its single character is longer, so none of it can be kept;
    // the default name takes its place and the extension stays.
    EXPECT_EQ(sanitizedFileName(oneCharacter + ".txt"), "download.txt");
}

// Only the part after the last dot decides, without regard to letter case: report.pdf.exe is
// executable, setup.exe.txt is not. A path is reduced to its last component, so the zip in
// dir.zip/readme does not count, and a trailing slash hides nothing. A name that starts with its
// only dot still has an extension, which makes .sh executable, while .bashrc merely has an
// unlisted one.
TEST(DownloadRisk, ClassifiesByTheLastExtension) {
    struct Case {
        const char* name;
        DownloadRisk risk;
    } cases[] = {
        {"report.pdf", DownloadRisk::normal},
        {"README", DownloadRisk::normal},
        {"", DownloadRisk::normal},
        {"report.pdf.exe", DownloadRisk::executable},
        {"setup.exe.txt", DownloadRisk::normal},
        {"Installer.DMG", DownloadRisk::executable},
        {"script.Sh", DownloadRisk::executable},
        {"run.ps1", DownloadRisk::executable},
        {"profile.mobileconfig", DownloadRisk::executable},
        {"My.App", DownloadRisk::executable},
        {"tool.AppImage", DownloadRisk::executable},
        {"launcher.desktop", DownloadRisk::executable},
        {"installer.run", DownloadRisk::executable},
        {"firmware.bin", DownloadRisk::executable},
        {"package.deb", DownloadRisk::executable},
        {"package.rpm", DownloadRisk::executable},
        {"app.flatpakref", DownloadRisk::executable},
        {"app.snap", DownloadRisk::executable},
        {"backup.tar.gz", DownloadRisk::archive},
        {"photos.ZIP", DownloadRisk::archive},
        {"disk.iso", DownloadRisk::archive},
        {"data.zst", DownloadRisk::archive},
        {"archive.7z", DownloadRisk::archive},
        {"downloads/evil.exe", DownloadRisk::executable},
        {"evil.exe/", DownloadRisk::executable},
        {"dir.zip/readme", DownloadRisk::normal},
        {".bashrc", DownloadRisk::normal},
        {".sh", DownloadRisk::executable},
        {"trailing.", DownloadRisk::normal},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadRisk(c.name), c.risk) << c.name;
}
