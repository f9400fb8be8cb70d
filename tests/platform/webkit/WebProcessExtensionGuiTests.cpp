/*
 * Checks the traffic between a tab and the code in its web process, in both directions. Messages
 * reach the view as the "user-message-received" signal, and a hover message changes what the tab's
 * hovered() returns. Scripts go out through evaluateScript() with the world they run in, and their
 * answer comes back as optional text. The fixture page dispatches a mouseover on its own link
 * after loading, so waiting for hovered() to have a value shows that a message made the whole
 * trip. Hand-made messages are then sent through deliver() to see which of them the view claims
 * and which change the tab.
 */
#include "platform/webkit/WebKitWebPage.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "tabs/ContentWorlds.hpp"
#include "tabs/WebProcessMessages.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// The page hovers its own link once loaded: bridge messages without any script
// sent from this process.
constexpr const char* kFixture = R"(<!doctype html><title>Extension</title>
<a id="link" href="/target">a link</a>
<script>
window.marker = 'page';
addEventListener('load', () => document.getElementById('link').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})));
</script>)";

class WebProcessExtensionGui : public TabGuiFixture {
public:
    WebProcessExtensionGui() { serve("/fixture", kFixture); }
};

// Whether this process has made a script engine: the engine's GObject types
// are registered with its first virtual machine.
bool madeAScriptEngine() { return g_type_from_name("JSCVirtualMachine") != 0; }

// A message as the view would receive it from its web process; whether the view handled it.
bool deliver(WebKitWebView* view, const char* name, GVariant* parameters) {
    WebKitUserMessage* message = webkit_user_message_new(name, parameters);
    // The message starts with a floating reference, sunk here so that it lives through the
    // emission and is released once afterwards. It takes over the parameters too if they are
    // floating.
    g_object_ref_sink(message);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "user-message-received", message, &handled);
    g_object_unref(message);
    return handled;
}

}  // namespace

// In a process of its own (the test binary run again for this test alone), so
// that no earlier test's script engine counts.
TEST_F(WebProcessExtensionGui, ThisProcessMakesNoScriptEngineForBridgeMessagesAndScripts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each exit code names one outcome: 2 for an engine that was there from the start, 3 for a
    // hover that never came, 4 for a wrong script answer and 1 for an engine made along the way.
    // Only 0 passes. The child leaves through _exit, so no destructors or exit handlers run in it.
    EXPECT_EXIT(
        {
            if (madeAScriptEngine()) _exit(2);
            auto tab = makeTab();
            show(*tab);
            tab->load(*Url::parse(server.url("/fixture")), true);
            if (!runMainLoopUntil([&] { return tab->hovered().has_value(); })) _exit(3);
            if (evaluateInTab(*tab, "document.title") != "Extension") _exit(4);
            _exit(madeAScriptEngine() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WebProcessExtensionGui, ScriptsRunInTheirOwnWorldOfTheMainFrame) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/fixture")));
    // This shows that the marker does exist in the page's own world. Without it, "undefined" in
    // the cases below could just mean that the page's script never ran.
    ASSERT_EQ(evaluateInPage(*tab, "window.marker"), "page");

    struct Case {
        PageScript::World world;
        const char* script;
        std::optional<std::string> answer;
    };
    // Since only text counts as an answer, the boolean is wrapped in String(), while typeof gives
    // text anyway. The last case keeps an empty text apart from no answer: it must arrive as ""
    // and not as nullopt.
    const Case cases[] = {
        {PageScript::World::internal, "typeof window.marker", "undefined"},  // not the page's world
        {PageScript::World::internal, "String(window.__qrnVeru === true)", "true"},  // the bridge's world
        {PageScript::World::internal, "document.title", "Extension"},  // the page's document
        {PageScript::World::userScripts, "typeof window.marker", "undefined"},
        {PageScript::World::userScripts, "typeof window.__qrnVeru", "undefined"},  // apart from the browser's scripts
        {PageScript::World::userScripts, "document.title", "Extension"},
        {PageScript::World::internal, "typeof window.__qrnVeruPost", "function"},
        {PageScript::World::userScripts, "typeof window.__qrnVeruPost", "undefined"},
        // Only text answers.
        {PageScript::World::internal, "42", std::nullopt},
        {PageScript::World::internal, "({a: 'b'})", std::nullopt},
        {PageScript::World::internal, "throw new Error('no')", std::nullopt},
        {PageScript::World::internal, "this is not a script", std::nullopt},
        {PageScript::World::internal, "''", ""},
    };
    for (const auto& c : cases) {
        // A separate flag is needed because nullopt is itself an expected answer and cannot tell
        // that the callback has run.
        bool done = false;
        std::optional<std::string> answer;
        pageOf(*tab).evaluateScript(c.script, c.world, [&](std::optional<std::string> value) {
            answer = std::move(value);
            done = true;
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; })) << c.script;
        EXPECT_EQ(answer, c.answer) << c.script;
    }
}

TEST_F(WebProcessExtensionGui, ARequestOfAPageThatGoesEndsWithNothing) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    auto page = std::make_unique<WebKitWebPage>(view);
    webkit_web_view_load_html(view, "<title>t</title>", "about:blank");
    ASSERT_TRUE(runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); }));

    int calls = 0;
    // Starts with a value, so that nullopt at the end must have been written by the callback.
    std::optional<std::string> answer = "unset";
    page->evaluateScript("document.title", PageScript::World::internal, [&](std::optional<std::string> value) {
        answer = std::move(value);
        ++calls;
    });
    // The page goes while its request is still open. The callback must run all the same, and the
    // pending work is run after the first call so that a second one would be counted.
    page.reset();
    ASSERT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(WebProcessExtensionGui, MessagesThatAreNotBridgeObjectsAreIgnored) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/fixture")));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->hovered().has_value(); }));
    // The link hovered by the fixture is the state that the ignored messages must leave alone.
    const std::string hovered = tab->hovered()->url.absoluteString();
    WebKitWebView* view = viewOf(*tab);

    struct Case {
        const char* name;
        GVariant* parameters;
        bool handled;
    };
    // The first case has a well-formed body under a foreign name and is left unhandled. The others
    // have the bridge's name, so the view claims them even though nothing in them is taken: no
    // parameters, a number, a tuple, broken JSON, JSON that is no object, or an unusable "t". An
    // empty href would clear the hovered link, so a body taken by mistake would show. Each variant
    // is floating and goes to one message, so a case can be delivered only once.
    const Case cases[] = {
        {"quarn-something-else", g_variant_new_string(R"({"t":"hover","href":""})"), false},
        {pageBridgeMessage, nullptr, true},
        {pageBridgeMessage, g_variant_new_int32(7), true},
        {pageBridgeMessage, g_variant_new("(s)", R"({"t":"hover","href":""})"), true},
        {pageBridgeMessage, g_variant_new_string("not json"), true},
        {pageBridgeMessage, g_variant_new_string(R"({"t":"hover","href":"")"), true},
        {pageBridgeMessage, g_variant_new_string(R"(["hover", ""])"), true},
        {pageBridgeMessage, g_variant_new_string(R"("hover")"), true},
        {pageBridgeMessage, g_variant_new_string(R"({"t":7,"href":""})"), true},
        {pageBridgeMessage, g_variant_new_string(R"({"t":"unknown","href":""})"), true},
    };
    for (const auto& c : cases) {
        const std::string shown = c.parameters ? g_variant_print(c.parameters, TRUE) : "no parameters";
        EXPECT_EQ(deliver(view, c.name, c.parameters), c.handled) << c.name << " " << shown;
        // Work the message may have queued is run first; otherwise a late change would be missed
        // here and blamed on the next case.
        ASSERT_TRUE(runPendingWork());
        ASSERT_TRUE(tab->hovered().has_value()) << shown;
        EXPECT_EQ(tab->hovered()->url.absoluteString(), hovered) << shown;
    }
    // The same leaving, well formed, is taken.
    EXPECT_TRUE(deliver(view, pageBridgeMessage, g_variant_new_string(R"({"t":"hover","href":""})")));
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(tab->hovered().has_value());
}
