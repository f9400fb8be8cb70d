/*
 * Checks how user scripts become page scripts: host patterns are normalised, the source is wrapped
 * in a function that tests the page's host, and the result is handed to a controller behind the
 * bridge script. The first tests pin the wrapper text and the pattern rules. The later ones
 * install into a fake controller and look at the scripts it ends up holding, or at the log of
 * calls made on it. They rely on the bridge being at index 0, so user scripts count from 1.
 */
#include "support/tabs/FakeUserScriptController.hpp"
#include "tabs/UserScriptInstallation.hpp"
#include "tabs/VeruPageScript.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::FakeUserScriptController;

namespace {

// The defaults describe an enabled script for the main frame at document end, so a test spells out
// only what it varies.
UserScript script(std::string source, std::vector<std::string> hosts, bool enabled = true,
                  UserScript::RunAt runAt = UserScript::RunAt::documentEnd, bool mainFrameOnly = true) {
    UserScript s;
    // The name is copied before the next line moves the source away; swapped, it would be taken
    // from a moved-from string.
    s.name = source;
    s.source = std::move(source);
    s.hosts = std::move(hosts);
    s.enabled = enabled;
    s.runAt = runAt;
    s.mainFrameOnly = mainFrameOnly;
    return s;
}

}  // namespace

// Compares the whole text, so any change to the wrapper, even in spacing, must be repeated here.
// In the filter, slice(1) keeps the dot: "*.docs.example.org" matches "a.docs.example.org" but not
// "docs.example.org", whereas plain "example.com" also covers its subdomains.
TEST(UserScriptInstallation, WrapsTheSourceInTheHostFilterAndErrorCatcher) {
    const std::string expected =
        "(function () {\n"
        "  const host = (location.hostname || '').toLowerCase();\n"
        "  const allowed = [\"example.com\",\"*.docs.example.org\"].some(function (p) {\n"
        "    if (p.startsWith('*.')) { return host.endsWith(p.slice(1)); }\n"
        "    return host === p || host.endsWith('.' + p);\n"
        "  });\n"
        "  if (!allowed) { return; }\n"
        "  try {\n"
        "document.body.dataset.x = \"1\";\n"
        "  } catch (error) { console.error('Quarn Browser user script failed:', error); }\n"
        "})();";
    EXPECT_EQ(wrapUserScript(script("document.body.dataset.x = \"1\";", {"Example.COM", "*.docs.example.org", "com"})),
              expected);
}

// An unusable pattern is dropped alone and its neighbours survive. A single label such as "com" is
// refused, with or without "*.", but "localhost" is accepted both ways.
TEST(UserScriptInstallation, KeepsOnlyPatternsThatNameHosts) {
    struct Case {
        std::vector<std::string> hosts;
        std::vector<std::string> kept;
    } cases[] = {
        {{"example.com"}, {"example.com"}},
        {{"Example.COM"}, {"example.com"}},
        {{"*.example.com"}, {"*.example.com"}},
        {{"localhost", "*.localhost"}, {"localhost", "*.localhost"}},
        {{"10.0.0.1", "printer.local"}, {"10.0.0.1", "printer.local"}},
        {{"com"}, {}},
        {{"my_host.lan"}, {}},
        {{""}, {}},
        {{"*."}, {}},
        {{"*.com"}, {}},
        {{"a.com", "bad host", "b.org"}, {"a.com", "b.org"}},  // order kept
        // The page reports international names in their ASCII form.
        {{"münchen.example", "*.MÜNCHEN.example"}, {"xn--mnchen-3ya.example", "*.xn--mnchen-3ya.example"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userScriptHostPatterns(c.hosts), c.kept) << testing::PrintToString(c.hosts);
    }
    // A script left without patterns is wrapped with an empty list, so it never runs.
    EXPECT_NE(wrapUserScript(script("x()", {"com"})).find("const allowed = [].some("), std::string::npos);
}

TEST(UserScriptInstallation, InstallsTheBridgeFirstThenEnabledScriptsWithHostsInOrder) {
    FakeUserScriptController controller;
    // This leftover script must be gone after the installation; the size check of 3 below would
    // fail if it stayed.
    controller.scripts = {{"old()", PageScript::Injection::documentEnd, false, PageScript::World::userScripts}};

    // Only the entries at 0 and 3 qualify; one of the others is disabled and the other has no
    // hosts. The two kept differ in run time and frame setting, to show that each carries its own.
    std::vector<UserScript> scripts = {
        script("first()", {"example.com"}, true, UserScript::RunAt::documentStart, true),
        script("disabled()", {"example.com"}, false),
        script("hostless()", {}, true),
        script("second()", {"example.org"}, true, UserScript::RunAt::documentEnd, false),
    };
    installUserScripts(scripts, true, controller);

    ASSERT_EQ(controller.scripts.size(), 3u);
    EXPECT_EQ(controller.scripts[0], veruPageBridgeScript());
    // The comparison above would still hold if veruPageBridgeScript() itself changed, so its
    // fields are pinned one by one.
    EXPECT_EQ(controller.scripts[0].source, veruPageScript());
    EXPECT_EQ(controller.scripts[0].injection, PageScript::Injection::documentStart);
    EXPECT_TRUE(controller.scripts[0].mainFrameOnly);
    EXPECT_EQ(controller.scripts[0].world, PageScript::World::internal);

    EXPECT_EQ(controller.scripts[1], (PageScript{wrapUserScript(scripts[0]), PageScript::Injection::documentStart, true,
                                                 PageScript::World::userScripts}));
    EXPECT_EQ(controller.scripts[2], (PageScript{wrapUserScript(scripts[3]), PageScript::Injection::documentEnd, false,
                                                 PageScript::World::userScripts}));
}

// The flag switches off user scripts only: the bridge is installed either way.
TEST(UserScriptInstallation, DisabledLeavesOnlyTheBridge) {
    FakeUserScriptController controller;
    installUserScripts(std::vector{script("a()", {"example.com"})}, false, controller);
    ASSERT_EQ(controller.scripts.size(), 1u);
    EXPECT_EQ(controller.scripts[0], veruPageBridgeScript());

    // Reinstalling replaces everything again, the bridge first.
    installUserScripts(std::vector{script("a()", {"example.com"})}, true, controller);
    ASSERT_EQ(controller.scripts.size(), 2u);
    EXPECT_EQ(controller.scripts[0], veruPageBridgeScript());
}

// Installed scripts are compared with the wanted list from the front, the equal prefix is left
// alone, and the rest is removed and added again. Editing b in a, b, c keeps the bridge and a, so
// removal starts at 2 and two scripts are added.
TEST(UserScriptInstallation, ReinstallingReplacesOnlyFromTheFirstChangedScript) {
    const auto a = script("a()", {"example.com"});
    const auto b = script("b()", {"example.com"});
    const auto c = script("c()", {"example.com"});
    auto edited = b;
    edited.source = "b(1)";
    auto off = b;
    off.enabled = false;
    struct Case {
        const char* what;
        std::vector<UserScript> before;
        bool enabledBefore;
        std::vector<UserScript> after;
        bool enabledAfter;
        // Expected calls of the second installation only. An index counts installed scripts with
        // the bridge at 0, so disabled ones take no place: with b off, c moves from 3 to 2.
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing changed", {a, b, c}, true, {a, b, c}, true, {}},
        {"middle source edited", {a, b, c}, true, {a, edited, c}, true,
         {"scripts removeFrom 2", "script user", "script user"}},
        {"last source edited", {a, b, c}, true, {a, b, edited}, true, {"scripts removeFrom 3", "script user"}},
        {"first removed", {a, b, c}, true, {b, c}, true, {"scripts removeFrom 1", "script user", "script user"}},
        {"middle disabled", {a, b, c}, true, {a, off, c}, true, {"scripts removeFrom 2", "script user"}},
        {"one added at the end", {a, b}, true, {a, b, c}, true, {"script user"}},
        {"last removed", {a, b, c}, true, {a, b}, true, {"scripts removeFrom 3"}},
        {"switched off", {a, b, c}, true, {a, b, c}, false, {"scripts removeFrom 1"}},
        {"switched on", {a, b}, false, {a, b}, true, {"script user", "script user"}},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<std::vector<std::string>>();
        FakeUserScriptController controller(log);
        installUserScripts(c.before, c.enabledBefore, controller);
        // Drops the calls of the first installation, which would otherwise precede the expected
        // ones.
        log->clear();
        installUserScripts(c.after, c.enabledAfter, controller);
        EXPECT_EQ(*log, c.calls) << c.what;
        // The same scripts as a fresh installation, in the same order.
        FakeUserScriptController fresh;
        // A correct log alone would not prove the final state, so it is compared with that of a
        // controller which started empty.
        installUserScripts(c.after, c.enabledAfter, fresh);
        EXPECT_EQ(controller.scripts, fresh.scripts) << c.what;
    }
}

TEST(UserScriptInstallation, ScriptsInstalledByOthersAreReplacedWhole) {
    // Whatever the controller holds that is not the bridge first goes entirely.
    auto log = std::make_shared<std::vector<std::string>>();
    FakeUserScriptController controller(log);
    // The bridge is present but second, so it does not count as a prefix to keep: everything is
    // removed and the bridge is added anew, ahead of the user script.
    controller.scripts = {{"other()", PageScript::Injection::documentStart, true, PageScript::World::internal},
                          veruPageBridgeScript()};
    installUserScripts(std::vector{script("a()", {"example.com"})}, true, controller);
    EXPECT_EQ(*log, (std::vector<std::string>{"scripts removeAll", "script internal", "script user"}));
    ASSERT_EQ(controller.scripts.size(), 2u);
    EXPECT_EQ(controller.scripts[0], veruPageBridgeScript());
}
