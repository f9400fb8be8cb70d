/*
 * Loads pages into real WebKit tabs and checks how their navigations, new windows, sign-ins,
 * script dialogs, file choosers and downloads are answered. The fixture gives its tabs a host that
 * records what pages open and close, and an environment whose downloads go to a real
 * DownloadManager. A script that may block on a dialog is started without waiting; the test then
 * finds the dialog among GTK's toplevel windows, reads it and sends a response. Checks that
 * nothing happened come after pending work has run or the page has answered, so that a late effect
 * would show.
 */
#include "platform/gtk/GtkPageDialogs.hpp"
#include "platform/gtk/GtkWindowHandle.hpp"
#include "platform/webkit/WebKitPolicyClient.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeExternalAppLauncher.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/DownloadManager.hpp"
#include "tabs/TabHost.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <fstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The fixture's window as a browser window: it opens tabs beside the others
// and closes them.
class WindowHost : public TabHost {
public:
    // Keeps references to the fixture and the environment and wraps the fixture's own GTK window,
    // so all of them must outlive the host.
    WindowHost(TabGuiFixture& fixture, EngineEnvironment& environment)
        : fixture_(fixture), environment_(environment), handle_(*Glib::wrap(GTK_WINDOW(fixture.window))) {}

    // One entry per openTab() call, in call order. The shared pointers keep the tabs alive, so a
    // test can compare them later.
    struct Opened {
        std::optional<Url> address;
        bool select;
        std::shared_ptr<BrowserTab> opener;
        std::shared_ptr<BrowserTab> tab;
    };
    std::vector<Opened> opened;
    std::vector<std::shared_ptr<BrowserTab>> closed;

    // A configuration comes with a request from a page, and the web view has to be built from it
    // before the tab is returned, so that the new view belongs to the page that asked. Without
    // one, no view is requested here, and a tab that has none is recorded but not shown.
    std::shared_ptr<BrowserTab> openTab(std::optional<Url> address, bool select, const std::shared_ptr<BrowserTab>& opener,
                                        std::shared_ptr<WebPageConfiguration> configuration) override {
        auto tab = BrowserTab::create(fixture_.profile, environment_, fixture_.platform);
        // `self` must be set before the first call, or the new tab gets no host and its own
        // requests to close or open tabs reach nobody.
        tab->host = self;
        if (configuration) tab->ensureWebView(configuration);
        opened.push_back({address, select, opener, tab});
        if (tab->webView()) fixture_.show(*tab);
        return tab;
    }
    // Only the web view is torn down; the entry in `closed` keeps the tab object itself valid for
    // the test.
    void closeTab(const std::shared_ptr<BrowserTab>& tab) override {
        closed.push_back(tab);
        tab->tearDownWebView();
    }
    void tabDidChange() override {}
    // The interface wants a mutable handle from a const method, hence the cast.
    WindowHandle* window() const override { return const_cast<quarn::GtkWindowHandle*>(&handle_); }

    // Weak, so that the host does not keep itself alive. The constructor cannot fill it, because
    // no shared_ptr owns the object yet at that point.
    std::weak_ptr<TabHost> self;

private:
    TabGuiFixture& fixture_;
    EngineEnvironment& environment_;
    quarn::GtkWindowHandle handle_;
};

// An environment whose downloads go to a real download manager.
class DownloadingEnvironment : public FakeEngineEnvironment {
public:
    // The manager gets no path for its JSON file. The folder is captured by value, so the callback
    // does not depend on the constructor's argument. Prompts and launcher are fakes that nobody
    // else holds, so tests here look at the items only.
    explicit DownloadingEnvironment(Scheduler& scheduler, std::filesystem::path folder)
        : manager(std::nullopt, scheduler, std::make_shared<FakeDownloadPrompts>(), std::make_shared<FakeFileLauncher>()) {
        manager.destinationDirectory = [folder] { return folder; };
    }
    DownloadManager manager;
    DownloadManager& downloads() override { return manager; }
};

// Returns the first visible toplevel with this widget name, or null. Hidden windows are passed
// over.
GtkWidget* shownDialog(const char* name) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // The list model hands out a new reference. It is dropped at once, as the toplevel is kept
        // alive elsewhere; the pointer returned is borrowed and good only until the window is
        // destroyed.
        g_object_unref(window);
        if (gtk_widget_get_visible(window) && std::string_view(gtk_widget_get_name(window)) == name) return window;
    }
    return nullptr;
}

// The condition stores what it finds in `dialog`, so the window that ended the wait is the one
// returned. After ten seconds without a match the result is null, which callers assert on.
GtkWidget* waitForDialog(const char* name = GtkPageDialogs::alertName) {
    GtkWidget* dialog = nullptr;
    runMainLoopUntil([&] { return (dialog = shownDialog(name)) != nullptr; }, 10s);
    return dialog;
}

// For string properties only: g_object_get() allocates a copy, which is freed here. A null value
// reads as an empty string.
std::string property(GtkWidget* widget, const char* name) {
    gchar* value = nullptr;
    g_object_get(widget, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

// ASSERT_TRUE leaves only this helper: a missing field marks the test as failed, but the caller
// goes on.
void setField(GtkWidget* dialog, const char* name, const char* text) {
    GtkWidget* field = findWidgetByName(dialog, name);
    ASSERT_TRUE(field) << name;
    gtk_editable_set_text(GTK_EDITABLE(field), text);
}

class PolicyGuiTest : public TabGuiFixture {
protected:
    // Declared before the host, which keeps a reference to it. The scheduler and the folder come
    // from the base fixture and so exist already.
    DownloadingEnvironment engine{scheduler, folder / "Downloads"};
    std::shared_ptr<WindowHost> host = std::make_shared<WindowHost>(*this, engine);
    std::shared_ptr<FakeExternalAppLauncher> apps = std::make_shared<FakeExternalAppLauncher>();

    PolicyGuiTest() {
        // Closes the loop that WindowHost needs: tabs it opens for a page get this same host.
        host->self = host;
        platform.applications = apps;
        std::filesystem::create_directories(folder / "Downloads");
    }
    // Downloads are ended and their pending events run while the manager still exists, since the
    // members go only after this body.
    ~PolicyGuiTest() override {
        for (const auto& item : engine.manager.items()) engine.manager.cancel(item);
        EXPECT_TRUE(runPendingWork());
    }

    // Makes a tab as a window would, but without an entry in `host->opened`, so that list holds
    // only the tabs that pages asked for. The caller still has to load and show it.
    std::shared_ptr<BrowserTab> windowTab() {
        auto tab = BrowserTab::create(profile, engine, platform);
        tab->host = host;
        return tab;
    }
    // Runs a script without waiting for it (it may wait for a dialog).
    static void startScript(BrowserTab& tab, const std::string& script) {
        // The length of -1 marks a null-terminated script. With no callback, result and errors are
        // dropped, so tests look for the effect in the title, a dialog or the host.
        webkit_web_view_evaluate_javascript(viewOf(tab), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }
};

}  // namespace

TEST(WebKitPolicyClient, TellsSubFramesApartOnlyByWhatWebKitSays) {
    using Type = NavigationAction::Type;
    EXPECT_EQ(WebKitPolicyClient::typeOf(WEBKIT_NAVIGATION_TYPE_LINK_CLICKED), Type::linkActivated);
    EXPECT_EQ(WebKitPolicyClient::typeOf(WEBKIT_NAVIGATION_TYPE_BACK_FORWARD), Type::backForward);
    EXPECT_EQ(WebKitPolicyClient::typeOf(WEBKIT_NAVIGATION_TYPE_RELOAD), Type::reload);
    EXPECT_EQ(WebKitPolicyClient::typeOf(WEBKIT_NAVIGATION_TYPE_OTHER), Type::other);
    // A frame's load: no gesture, not the browser's, after the page committed.
    EXPECT_TRUE(WebKitPolicyClient::takenAsSubFrame(Type::other, false, false, true));
    // Each refusal from here on changes exactly one argument of the accepted case above: the
    // commit, the browser's own load, the gesture, and twice the type. Every condition is thus
    // shown to matter by itself.
    EXPECT_FALSE(WebKitPolicyClient::takenAsSubFrame(Type::other, false, false, false)) << "before the commit";
    EXPECT_FALSE(WebKitPolicyClient::takenAsSubFrame(Type::other, false, true, true)) << "a typed address";
    EXPECT_FALSE(WebKitPolicyClient::takenAsSubFrame(Type::other, true, false, true)) << "a user gesture";
    EXPECT_FALSE(WebKitPolicyClient::takenAsSubFrame(Type::linkActivated, false, false, true));
    EXPECT_FALSE(WebKitPolicyClient::takenAsSubFrame(Type::reload, false, false, true));
}

TEST_F(PolicyGuiTest, FramesOfThePageLoadAndScriptNavigationsAreDecidedAsTheMainFrames) {
    // A data: frame loads (a sub-frame may show one); the page then moves its
    // main frame to a data: address by script, without a gesture, which is
    // blocked as the main frame's.
    serve("/frames",
          "<title>start</title>"
          "<script>addEventListener('message', e => { document.title = e.data;"
          " setTimeout(() => { location.href = 'data:text/html,<title>swapped</title>'; }, 50); });</script>"
          "<iframe src=\"data:text/html,<script>parent.postMessage('framed', '*')</script>\"></iframe>");
    auto tab = windowTab();
    tab->load(*Url::parse(server.url("/frames")), true);
    show(*tab);
    // This title is set only by the message from the frame, so it proves that the data: frame
    // loaded and ran its script. The page's own move to a data: address follows 50 ms later.
    ASSERT_TRUE(waitForTitle(*tab, "framed"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->notice().has_value(); }, 10s));
    EXPECT_EQ(tab->notice()->text, "A navigation to a “data:” address was blocked.");
    // The page's process has the decision before it runs the next script.
    EXPECT_EQ(evaluateInPage(*tab, "document.title"), "framed");
    ASSERT_TRUE(runPendingWork());
    // A navigation let through would have replaced this address and set the title "swapped".
    EXPECT_EQ(TabGuiFixture::pageOf(*tab).url()->absoluteString(), server.url("/frames"));
}

TEST_F(PolicyGuiTest, ATypedScriptAddressGivesTheNotice) {
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/")));
    tab->load(*Url::parse("javascript:document.title='ran'"), true);
    // The notice must be there when load() returns; no main loop runs in between.
    ASSERT_TRUE(tab->notice());
    EXPECT_EQ(tab->notice()->symbol, "hand.raised");
    EXPECT_EQ(tab->notice()->text, "A navigation to a “javascript:” address was blocked.");
    // A script the browser had sent would run before this one.
    ASSERT_TRUE(runPendingWork());
    EXPECT_NE(evaluateInPage(*tab, "document.title"), "ran");
}

TEST_F(PolicyGuiTest, AMailLinkAsksAndThenGoesToTheApplication) {
    // The fake maps a scheme to an application name, and that name has to appear in the question.
    apps->applications["mailto"] = "Mail Reader";
    serve("/mail", "<a id=m href=\"mailto:someone@example.com\">write</a>");
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/mail")));

    startScript(*tab, "document.getElementById('m').click()");
    GtkWidget* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(property(dialog, "text"), "Open this link in Mail Reader?");
    EXPECT_EQ(property(dialog, "secondary-text"), "The page wants to open a “mailto:” link outside Quarn Browser.");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
    // Nothing may reach the application while the question is open; response 0 then accepts it.
    EXPECT_TRUE(apps->opened.empty());
    gtk_dialog_response(GTK_DIALOG(dialog), 0);

    ASSERT_TRUE(runMainLoopUntil([&] { return !apps->opened.empty(); }));
    EXPECT_EQ(apps->opened, std::vector<std::string>{"mailto:someone@example.com"});
    // The round trip gives a wrongly started navigation the time to show before the address is
    // compared.
    pageRoundTrip(*tab);
    EXPECT_EQ(tab->url()->absoluteString(), server.url("/mail"));
}

TEST_F(PolicyGuiTest, AnAttachmentIsHandedToTheDownloadManager) {
    server.get("/report.csv", [](const httplib::Request&, httplib::Response& res) {
        // The type is plain text, which the view could show itself, so only the header asks for a
        // download. Its value is in capitals because the comparison must ignore case.
        res.set_header("Content-Disposition", "ATTACHMENT; filename=report.csv");
        res.set_content("a,b\n1,2\n", "text/plain");
    });
    serve("/list", "<a id=r href=\"/report.csv\">report</a>");
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/list")));
    startScript(*tab, "document.getElementById('r').click()");
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine.manager.items().empty(); }));
    // Exactly one start: the handover must not count the same download twice.
    EXPECT_EQ(engine.manager.startCounter(), 1);
    pageRoundTrip(*tab);
    EXPECT_EQ(tab->url()->absoluteString(), server.url("/list")) << "the page stays";
}

TEST_F(PolicyGuiTest, ADataLinkWithADownloadAttributeIsDownloadedNotBlocked) {
    serve("/save", "<a id=d href=\"data:text/csv,a,b\" download=\"table.csv\">save</a>"
                   "<a id=n href=\"data:text/html,<p>x</p>\">show</a>");
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/save")));
    startScript(*tab, "document.getElementById('d').click()");
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine.manager.items().empty(); }));
    // No notice yet, so the one awaited below can only come from the second link.
    EXPECT_FALSE(tab->notice());

    // The same kind of link without the attribute is a top-level data: navigation.
    startScript(*tab, "document.getElementById('n').click()");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->notice().has_value(); }));
    EXPECT_EQ(tab->notice()->text, "A navigation to a “data:” address was blocked.");
}

TEST_F(PolicyGuiTest, PagesOpenSelectedTabsOnlyForAddressesTheyMayOpen) {
    serve("/opener", "<p>opener</p>");
    serve("/popup", "<title>popup</title><p>popup</p>");
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/opener")));

    // One script each: a page gets one window per user gesture.
    evaluateInPage(*tab, "window.open('data:text/html,<p>x</p>'); 'ok'");
    evaluateInPage(*tab, "window.open('file:///etc/hostname'); 'ok'");
    evaluateInPage(*tab, "window.open('" + server.url("/popup") + "'); 'ok'");
    ASSERT_TRUE(runMainLoopUntil([&] { return !host->opened.empty(); }));
    // Each script returned after its window.open was decided.
    ASSERT_TRUE(runPendingWork());
    // Of three requests only the http one may reach the host; the data: and file: addresses must
    // be refused before openTab() is called.
    ASSERT_EQ(host->opened.size(), 1u);
    // A reference into the host's vector: it stays valid only as long as no further tab is opened.
    const auto& opened = host->opened.front();
    EXPECT_EQ(opened.address->absoluteString(), server.url("/popup"));
    EXPECT_TRUE(opened.select);
    EXPECT_EQ(opened.opener, tab);
    ASSERT_TRUE(waitForPage(*opened.tab, server.url("/popup")));
    EXPECT_TRUE(waitForTitle(*opened.tab, "popup"));

    // A page a script opened may close itself: its tab goes.
    startScript(*opened.tab, "window.close()");
    ASSERT_TRUE(runMainLoopUntil([&] { return !host->closed.empty(); }));
    EXPECT_EQ(host->closed.front(), opened.tab);
}

TEST_F(PolicyGuiTest, BasicSignInIsAskedAfterNoneOneAndTwoFailuresAndThenLeftToTheServer) {
    // Refuses whatever credentials arrive, so each answer leads to the next challenge.
    server.get("/private", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"staff\"");
        res.set_content("<title>refused</title>", "text/html");
    });
    auto tab = windowTab();
    tab->load(*Url::parse(server.url("/private")), true);
    show(*tab);

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        GtkWidget* dialog = waitForDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(property(dialog, "text"), "Sign in to 127.0.0.1");
        EXPECT_EQ(property(dialog, "secondary-text"),
                  "The site asks for a user name and password. They will be sent without encryption.");
        setField(dialog, GtkPageDialogs::userFieldName, "ann");
        // The password carries the attempt number (pw0, pw1, pw2), so an old answer sent again
        // would be noticed.
        setField(dialog, GtkPageDialogs::passwordFieldName, ("pw" + std::to_string(attempt)).c_str());
        gtk_dialog_response(GTK_DIALOG(dialog), 0);
        // The answered dialog must be gone first, or the next waitForDialog() would find it again
        // instead of the new one.
        runMainLoopUntil([&] { return shownDialog(GtkPageDialogs::alertName) == nullptr; });
    }
    // The fourth challenge gets no sheet: the server's refusal is shown.
    ASSERT_TRUE(waitForTitle(*tab, "refused"));
    EXPECT_EQ(shownDialog(GtkPageDialogs::alertName), nullptr);

    // Requests without the header, such as the first one, are skipped. What remains is one value
    // per answered dialog, in the order of the attempts.
    std::vector<std::string> sent;
    for (const auto& request : server.requestsTo("/private"))
        if (auto value = request.headers.get("Authorization")) sent.push_back(std::string(*value));
    EXPECT_EQ(sent, (std::vector<std::string>{"Basic YW5uOnB3MA==", "Basic YW5uOnB3MQ==", "Basic YW5uOnB3Mg=="}));
}

TEST_F(PolicyGuiTest, ScriptDialogsAreAnsweredThroughTheWindowsDialogs) {
    serve("/talk", "<title>talk</title>");
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/talk")));

    // The timer lets the started script return before alert() blocks the page. The title is set
    // after alert(), so it changes only once the dialog has been answered.
    startScript(*tab, "setTimeout(() => { alert('x'.repeat(5000)); document.title = 'alerted'; }, 0)");
    GtkWidget* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(property(dialog, "text"), "127.0.0.1 says:");
    // Of the 5000 characters the page passes, the dialog must show the first 2000 only.
    EXPECT_EQ(property(dialog, "secondary-text"), std::string(2000, 'x'));
    gtk_dialog_response(GTK_DIALOG(dialog), 0);
    ASSERT_TRUE(waitForTitle(*tab, "alerted"));

    startScript(*tab, "setTimeout(() => { document.title = 'confirmed ' + confirm('Sure?'); }, 0)");
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), 0);
    ASSERT_TRUE(waitForTitle(*tab, "confirmed true"));

    startScript(*tab, "setTimeout(() => { document.title = 'named ' + prompt('Name?', 'Ann'); }, 0)");
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    GtkWidget* field = findWidgetByName(dialog, GtkPageDialogs::textFieldName);
    ASSERT_TRUE(field);
    // The page's default text must already be in the field; it is then replaced to show that the
    // edited text is what the script gets.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "Ann");
    gtk_editable_set_text(GTK_EDITABLE(field), "Bea");
    gtk_dialog_response(GTK_DIALOG(dialog), 0);
    ASSERT_TRUE(waitForTitle(*tab, "named Bea"));

    startScript(*tab, "setTimeout(() => { document.title = 'named ' + prompt('Name?'); }, 0)");
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    setField(dialog, GtkPageDialogs::textFieldName, "typed");
    // Response 1 cancels. The typed text must be dropped and prompt() must return null, which the
    // script joins into the title as "named null".
    gtk_dialog_response(GTK_DIALOG(dialog), 1);
    ASSERT_TRUE(waitForTitle(*tab, "named null"));
}

TEST_F(PolicyGuiTest, TheFileChooserHandsTheChosenFileToThePage) {
    const auto file = folder / "upload.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // chooser looks at it.
    std::ofstream(file) << "hello";
    serve("/upload", "<input type=file id=f onchange=\"document.title = 'chose ' + this.files[0].name\">");
    auto tab = windowTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/upload")));

    startScript(*tab, "document.getElementById('f').click()");
    GtkWidget* chooser = nullptr;
    // The chooser is recognised by its type, as it is not looked up by a widget name. References
    // from the list model are dropped at once, as in shownDialog().
    ASSERT_TRUE(runMainLoopUntil([&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
            g_object_unref(window);
            if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window)) chooser = window;
        }
        return chooser != nullptr;
    }, 10s));
    // The input element has no `multiple` attribute, so the chooser must allow one file only.
    EXPECT_EQ(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)), FALSE);
    GFile* chosen = g_file_new_for_path(file.c_str());
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), chosen, nullptr);
    g_object_unref(chosen);
    // The chooser selects the file once it has read the folder.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Returns a new reference, or null while nothing is selected; only the null check matters
        // here.
        GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
        if (selected) g_object_unref(selected);
        return selected != nullptr;
    }, 10s));
    // Activating the accept button, rather than sending its response directly, takes the same way
    // through the chooser as a user's click.
    GtkWidget* open = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(open);
    gtk_widget_activate(open);
    // The page sees the bare file name, without the folder it came from.
    ASSERT_TRUE(waitForTitle(*tab, "chose upload.txt"));
}
