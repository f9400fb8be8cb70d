/*
 * Tests the rules for the site list of a user script, from the text of a settings field to the
 * patterns used at installation. The text is split at commas into trimmed, lower-case entries, and
 * bad entries stay in the list instead of being dropped. Validity is decided later, and the label
 * and the installer have to agree on it. The last test fixes the values a newly made script starts
 * with.
 */
#include "tabs/UserScriptInstallation.hpp"
#include "windows/UserScriptSites.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(UserScriptSites, FieldTextBecomesTrimmedLowerCaseEntries) {
    struct Case {
        std::string text;
        std::vector<std::string> hosts;
    } cases[] = {
        {"Example.org, ,  *.Test.ORG", {"example.org", "*.test.org"}},
        {"", {}},
        {" , ,,\t", {}},
        {"a.example,,b.example,", {"a.example", "b.example"}},
        {"\ta.example\t ", {"a.example"}},
        {"a.example, A.EXAMPLE", {"a.example", "a.example"}},  // repetitions stay
        {"a.example\n", {"a.example\n"}},                      // line breaks are not blanks
        {"MÜNCHEN.example", {"münchen.example"}},
        {"bad host, ok.example", {"bad host", "ok.example"}},  // kept, only marked
    };
    for (const auto& c : cases) {
        // The text is printed in escaped form, since tabs and line breaks would be unreadable in a
        // failure message. Empty parts between commas vanish: "a.example,,b.example," gives two
        // entries, not four.
        EXPECT_EQ(userScriptHostsFromText(c.text), c.hosts) << testing::PrintToString(c.text);
    }
    const std::vector<std::string> two = {"example.org", "*.test.org"};
    EXPECT_EQ(userScriptSitesText(two), "example.org, *.test.org");
    // This holds because both entries are already lower case, trimmed and free of commas;
    // "Example.org" would come back as "example.org".
    EXPECT_EQ(userScriptHostsFromText(userScriptSitesText(two)), two) << "read back, the text gives the same entries";
    EXPECT_EQ(userScriptSitesText({}), "");
}

// The settings label and the installer decide with the same rule: an entry is
// marked exactly when the installer drops it.
TEST(UserScriptSites, InvalidEntriesAreExactlyThoseTheInstallerIgnores) {
    struct Case {
        std::string entry;
        bool valid;
    } cases[] = {
        {"example.org", true},
        {"Example.ORG", true},
        {"*.example.org", true},
        {"localhost", true},
        {"*.localhost", true},
        {"app.localhost", true},
        {"printer.local", true},
        {"build.internal", true},
        {"intranet", false},
        {"*.intranet", false},
        {"my_host.example", false},
        {"example.c", false},    // one-letter last label
        {"example.c0m", false},  // a digit in the last label
        {"example.x1", false},
        {"xn--mnchen-3ya.xn--p1ai", true},
        {"münchen.example", true},
        {"*.", false},
        {"", false},
        {"*.com", false},
        {"-bad.example", false},
        {"bad-.example", false},
        {"255.255.255.255", true},
        {"10.0.0.256", false},
        {"192.168.1.1", true},
        {"[::1]", true},
        {"a.example\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entry));
        // The same one-entry list goes through all three functions. For "*.intranet" the check
        // gives false, the label lists the entry and the installer returns no pattern; for
        // "localhost" it is the reverse. A rule changed in one place alone fails here under
        // "label" or "installer".
        EXPECT_EQ(isValidUserScriptSite(c.entry), c.valid);
        const std::vector<std::string> one = {c.entry};
        EXPECT_EQ(invalidUserScriptSites(one).empty(), c.valid) << "label";
        EXPECT_EQ(userScriptHostPatterns(one).empty(), !c.valid) << "installer";
    }

    // Marked as stored, with their prefix, in stored order.
    const std::vector<std::string> hosts = {"*.intranet", "ok.example", "a_b.example", "*.", "x.c"};
    // Four of the five entries are reported; "ok.example" is left out and the others keep their
    // relative order. "*." counts as invalid because nothing follows the prefix.
    EXPECT_EQ(invalidUserScriptSites(hosts), (std::vector<std::string>{"*.intranet", "a_b.example", "*.", "x.c"}));
}

TEST(UserScriptSites, ANewScriptIsADisabledExampleWithoutSites) {
    const UserScript first = makeNewUserScript();
    EXPECT_EQ(first.name, "New script");
    // The source is a single comment line, so the example does nothing even once it is enabled.
    EXPECT_EQ(first.source, "// document.body.style.outline = '2px solid #2F6BFF';\n");
    EXPECT_TRUE(first.hosts.empty());
    EXPECT_EQ(first.runAt, UserScript::RunAt::documentEnd);
    EXPECT_TRUE(first.mainFrameOnly);
    EXPECT_FALSE(first.enabled);
    const UserScript second = makeNewUserScript();
    // Two new scripts share the name but not the id, so the name can't serve to tell scripts
    // apart.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(second.name, first.name);
}
