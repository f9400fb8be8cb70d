/*
 * Checks the content blocker against WebKit's own rule compiler, from settings and host lists down
 * to which images a page really gets. The loopback server acts as a proxy, so made-up host names
 * resolve to test pages whose images come from chosen hosts. A test compiles a list through the
 * service, which hands the result to the registered controllers, then loads a page and reads back
 * which images have pixels. A wrapper around the rule store can force a refusal or a late answer,
 * and the scratch folder shows which compiled lists stay on disk. Everything asynchronous is
 * awaited by running the main loop.
 */
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitCompiledRuleList.hpp"
#include "platform/webkit/WebKitContentController.hpp"
#include "platform/webkit/WebKitContentRuleStore.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "tabs/ContentRules.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace quarn {
namespace {

using test::runMainLoopUntil;

// The length is passed because the data contains zero bytes. Without it the string would end at
// the first one and the image would not decode.
const std::string kPixel(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00"
    "\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99"
    "\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// The rule store of the engine, with two test controls: the next document can
// be replaced by one the engine refuses, and the result of the next
// compilation can be held back until the test releases it.
class ControlledRuleStore : public ContentRuleStore {
public:
    explicit ControlledRuleStore(std::shared_ptr<ContentRuleStore> engine) : engine_(std::move(engine)) {}

    void compile(const std::string& identifier, const std::string& documentText,
                 std::function<void(CompileResult)> completion) override {
        // Counts requests to the store, including those refused or held back.
        ++compilations;
        // A refused document goes under a name of its own: a list stored
        // under `identifier` would be loaded instead of compiling it.
        const bool refuse = std::exchange(refuseNext, false);
        // The exchange makes the control work once: the flag is cleared as it is read, and the
        // next document passes unchanged.
        const std::string id = refuse ? identifier + "-refused" : identifier;
        // The trigger has no url-filter, which the engine requires, so this document is valid JSON
        // but is refused.
        const std::string text = refuse ? R"([{"trigger":{},"action":{"type":"block"}}])" : documentText;
        if (std::exchange(holdNext, false)) {
            // The engine still compiles right away and just the delivery of its result is kept
            // back. A set `held` therefore also tells the test that the engine has answered.
            engine_->compile(id, text, [this, completion](CompileResult result) {
                held = [completion, result] { completion(result); };
            });
            return;
        }
        engine_->compile(id, text, std::move(completion));
    }
    void remove(const std::string& identifier, std::function<void(bool)> completion) override {
        engine_->remove(identifier, std::move(completion));
    }

    bool refuseNext = false;
    bool holdNext = false;
    // Empty until a held compilation has been answered. Calling it delivers that result to the
    // original caller.
    std::function<void()> held;
    int compilations = 0;

private:
    std::shared_ptr<ContentRuleStore> engine_;
};

// A web view whose every load goes through the loopback server acting as an
// HTTP proxy, so pages and images can come from any public host name.
class ProxiedWebView {
public:
    explicit ProxiedWebView(const test::LoopbackServer& proxy) {
        // An ephemeral session keeps its website data in memory, so nothing carries over from one
        // view to another through the disk.
        session_ = webkit_network_session_new_ephemeral();
        // The null list of hosts to ignore means that no name bypasses the proxy.
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.origin().c_str(), nullptr);
        webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
        manager_ = webkit_user_content_manager_new();
        // Session and content manager can be set only at construction, so they are passed as
        // properties here.
        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_, "user-content-manager", manager_, nullptr));
        window_ = gtk_window_new();
        // The window takes over the view's floating reference. That is why the destructor destroys
        // the window and does not unref the view.
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
        gtk_window_present(GTK_WINDOW(window_));
        controller = std::make_shared<WebKitContentController>(manager_);
    }
    ~ProxiedWebView() {
        // The window goes first and takes the view with it, then the constructor's own references
        // to manager and session are given up.
        gtk_window_destroy(GTK_WINDOW(window_));
        g_object_unref(manager_);
        g_object_unref(session_);
    }

    // Loads the page and answers, for each image of it, whether it loaded.
    std::string imagesLoadedBy(const std::string& url) {
        webkit_web_view_load_uri(view_, url.c_str());
        // Waits for the load to begin, since a view that has not started yet would look finished
        // to the next wait. The result is ignored, as that next wait decides.
        runMainLoopUntil([&] { return webkit_web_view_is_loading(view_); }, 2s);
        EXPECT_TRUE(runMainLoopUntil([&] { return !webkit_web_view_is_loading(view_); })) << url;
        // A blocked image also ends up complete, but with a natural width of 0, so both conditions
        // are needed. The answer lists images in document order, such as "a.example loaded,
        // b.example blocked".
        return evaluate("[...document.images].map(i => i.id + (i.complete && i.naturalWidth > 0 ? ' loaded' : "
                        "' blocked')).join(', ')");
    }

    // Runs the script and spins the main loop until its callback has filled `text`, so callers get
    // a plain return value. Failures come back as text too, and then fail the comparison in the
    // test.
    std::string evaluate(const std::string& script) {
        std::optional<std::string> text;
        // Length -1 means that the script ends at its null byte, and the null world name selects
        // the page's own world.
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* out = static_cast<std::optional<std::string>*>(data);
                GError* error = nullptr;
                // A null value means that `error` is set, and it is freed here after its message
                // has been copied.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
                if (!value) {
                    *out = std::string("error: ") + error->message;
                    g_error_free(error);
                    return;
                }
                // The returned characters belong to the caller, so they are copied into the string
                // and then freed.
                char* s = jsc_value_to_string(value);
                *out = s;
                g_free(s);
                g_object_unref(value);
            },
            &text);
        EXPECT_TRUE(runMainLoopUntil([&] { return text.has_value(); }));
        return text.value_or("no answer");
    }

    std::shared_ptr<WebKitContentController> controller;

private:
    WebKitNetworkSession* session_;
    WebKitUserContentManager* manager_;
    WebKitWebView* view_;
    GtkWidget* window_;
};

class ContentBlockerGui : public testing::Test {
protected:
    // The hosts are chosen around tracker.example: the host itself, a subdomain of it, and
    // nottracker.example, which merely ends in the same letters and must not match.
    void SetUp() override {
        // Each page asks for its images with a fresh query so no cache answers.
        auto pixel = [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPixel, "image/png");
        };
        // A client sends a proxy the whole address instead of just the path, so the routes are
        // registered with scheme and host.
        for (auto host : {"site.example", "tracker.example", "cdn.tracker.example", "nottracker.example",
                          "ads.example", "other.example"})
            proxy.get(std::string("http://") + host + "/pixel.png", pixel);
        page("site.example", {"site.example", "tracker.example", "cdn.tracker.example", "nottracker.example"});
        page("tracker.example", {"tracker.example"});
        page("news.example", {"tracker.example", "ads.example", "other.example"});
    }

    void page(const std::string& host, std::vector<std::string> imageHosts) {
        // The host list is copied into the handler, which outlives this call.
        proxy.get("http://" + host + "/", [imageHosts](const httplib::Request& req, httplib::Response& res) {
            std::string html = "<!doctype html><title>page</title>";
            for (const auto& h : imageHosts)
                html += "<img id='" + h + "' src='http://" + h + "/pixel.png?" + req.get_param_value("n") + "'>";
            res.set_content(html, "text/html");
        });
    }

    // The counter gives each load its own number. The third load asks for /?n=3, and the page
    // passes it on to its images as /pixel.png?3.
    std::string load(ProxiedWebView& view, const std::string& host) {
        return view.imagesLoadedBy("http://" + host + "/?n=" + std::to_string(++loads_));
    }

    // Asks for the image without the query that load() brings in, because the query differs from
    // load to load.
    size_t requestsTo(const std::string& host) { return proxy.requestsTo("http://" + host + "/pixel.png").size(); }

    // Compiles and waits for the request to end.
    void compile(const AppSettings& settings, const BlockListState& lists) {
        bool done = false;
        service.compile(settings, lists, [&] { done = true; });
        // A failed assertion ends this helper and not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    }

    // Everything is switched on, so a test varies just the host list and the sites where the
    // blocker is off.
    static AppSettings blockerSettings(std::vector<std::string> disabled = {}) {
        AppSettings s;
        s.contentBlockerEnabled = true;
        s.blockTrackers = true;
        s.blockAds = true;
        s.blockerDisabledHosts = std::move(disabled);
        return s;
    }

    static BlockListState listOf(std::vector<std::string> hosts) {
        BlockListState state;
        BlockListSource source;
        state.sources = {source};
        // The hosts are keyed by the text of the source's id, which ties them to the one entry in
        // `sources`.
        state.domainsBySource[source.id.toString()] = std::move(hosts);
        return state;
    }

    // The order of these members matters: the store's folder lies inside `storage`, and the
    // service uses both store and scheduler. Built last, the service is also destroyed first.
    test::LoopbackServer proxy;
    test::ScratchFolder storage;
    std::shared_ptr<ControlledRuleStore> store = std::make_shared<ControlledRuleStore>(
        WebKitContentRuleStore::create(storage / std::string(kContentRulesFolderName)));
    GlibScheduler scheduler;
    ContentBlockerService service{store, &scheduler};
    int loads_ = 0;
};

TEST_F(ContentBlockerGui, BlocksThirdPartyLoadsFromListedHostsExceptOnSwitchedOffSites) {
    ProxiedWebView view(proxy);
    service.registerController(view.controller);
    ASSERT_EQ(load(view, "site.example"),
              "site.example loaded, tracker.example loaded, cdn.tracker.example loaded, nottracker.example loaded")
        << "nothing is blocked before the first compilation";

    compile(blockerSettings(), listOf({"tracker.example"}));
    ASSERT_FALSE(service.lastError.get()) << *service.lastError.get();
    ASSERT_TRUE(service.ruleList.get());
    // 136 built-in rules plus one for the listed host. The large-list test below counts the same
    // way.
    EXPECT_EQ(service.ruleCount.get(), 137);

    // The first load already fetched this image once, so the count is compared with its value from
    // before and not with zero.
    const size_t trackerBefore = requestsTo("tracker.example");
    EXPECT_EQ(load(view, "site.example"),
              "site.example loaded, tracker.example blocked, cdn.tracker.example blocked, nottracker.example loaded");
    EXPECT_EQ(requestsTo("tracker.example"), trackerBefore) << "the blocked request never left";

    EXPECT_EQ(load(view, "tracker.example"), "tracker.example loaded") << "a site's own resources are never blocked";

    // A web view created after the compilation gets the list at registration.
    {
        ProxiedWebView later(proxy);
        service.registerController(later.controller);
        EXPECT_EQ(load(later, "news.example"), "tracker.example blocked, ads.example loaded, other.example loaded");
    }

    compile(blockerSettings({"site.example"}), listOf({"tracker.example"}));
    // The switched-off site adds one rule to the 137 from before.
    EXPECT_EQ(service.ruleCount.get(), 138);
    EXPECT_EQ(load(view, "site.example"),
              "site.example loaded, tracker.example loaded, cdn.tracker.example loaded, nottracker.example loaded")
        << "the blocker is off on this site";
    EXPECT_EQ(load(view, "news.example"), "tracker.example blocked, ads.example loaded, other.example loaded")
        << "and still on elsewhere";

    // The host list is still passed in, so it is the setting alone that lifts the blocking.
    AppSettings off = blockerSettings();
    off.contentBlockerEnabled = false;
    compile(off, listOf({"tracker.example"}));
    EXPECT_EQ(load(view, "news.example"), "tracker.example loaded, ads.example loaded, other.example loaded");
}

TEST_F(ContentBlockerGui, RefusedAndSupersededCompilationsLeaveTheRightListInstalled) {
    ProxiedWebView view(proxy);
    service.registerController(view.controller);
    compile(blockerSettings(), listOf({"tracker.example"}));
    // Kept for comparison by pointer: an equal list compiled again would be a different object and
    // would not pass for the installed one.
    const auto installed = service.ruleList.get();
    ASSERT_TRUE(installed);
    ASSERT_EQ(load(view, "news.example"), "tracker.example blocked, ads.example loaded, other.example loaded");

    // The engine refuses the next document: the list from before stays.
    store->refuseNext = true;
    compile(blockerSettings(), listOf({"ads.example"}));
    ASSERT_TRUE(service.lastError.get());
    EXPECT_FALSE(service.lastError.get()->empty());
    // List and count both stay as they were, so a refusal changes nothing but the reported error.
    EXPECT_EQ(service.ruleList.get(), installed);
    EXPECT_EQ(service.ruleCount.get(), 137);
    EXPECT_EQ(load(view, "news.example"), "tracker.example blocked, ads.example loaded, other.example loaded");

    // Two quick requests; the engine's answer to the older one comes last.
    store->holdNext = true;
    bool olderDone = false, newerDone = false;
    // The hold flag applies to the first compilation that reaches the store, which is this older
    // one. The newer request goes straight through.
    service.compile(blockerSettings(), listOf({"ads.example"}), [&] { olderDone = true; });
    service.compile(blockerSettings(), listOf({"other.example"}), [&] { newerDone = true; });
    // Waits for both: the newer list must be in place and the engine's older answer must be ready,
    // or the late delivery below could not be tested.
    ASSERT_TRUE(runMainLoopUntil([&] { return newerDone && store->held; }));
    // The older request has ended for its caller although its result has not been delivered yet.
    EXPECT_TRUE(olderDone);
    const auto newest = service.ruleList.get();
    ASSERT_TRUE(newest);
    // The newest list goes by the identifier computed from the same switches and hosts, so this
    // names the exact input that won.
    EXPECT_EQ(newest->identifier, compileRuleListDocument(true, true, {"other.example"}, {}));
    EXPECT_FALSE(service.lastError.get());

    // Delivers the older result after the newer one has been installed. The service must drop it:
    // ads.example stays unblocked in the load below.
    store->held();
    EXPECT_EQ(service.ruleList.get(), newest);
    EXPECT_FALSE(service.isCompiling.get());
    EXPECT_EQ(load(view, "news.example"), "tracker.example loaded, ads.example loaded, other.example blocked");
    // The first list, the refused one, the held one and the newest.
    EXPECT_EQ(store->compilations, 4);

    // Of the lists stored along the way, only the installed one stays.
    const auto folder = storage / std::string(kContentRulesFolderName);
    // Old lists are removed asynchronously, so the folder is polled for up to five seconds instead
    // of being read once.
    EXPECT_TRUE(runMainLoopUntil([&] { return storage.entries(folder).size() == 1; }, 5s));
    const auto entries = storage.entries(folder);
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
    // File names end in the identifier, so the end of the name is what is compared.
    EXPECT_TRUE(entries[0].ends_with(newest->identifier)) << entries[0];
}

// A list too large for one compilation goes to the engine in parts: a host in
// the first part and one in the last are both blocked, a switched-off site is
// exempt from every part, and a replaced document leaves no part behind in
// the views or on disk.
TEST_F(ContentBlockerGui, ALargeListIsCompiledInPartsThatAllApply) {
    std::vector<std::string> hosts{"ads.example", "tracker.example"};
    // The fillers m0.example, m1.example and so on fall between ads and tracker in alphabetical
    // order, which puts those two in different parts. Two parts' worth of fillers plus two more
    // hosts cannot fit in two parts, so there must be a third.
    for (size_t i = 0; i < 2 * kBlockRulesPerPart; ++i) hosts.push_back("m" + std::to_string(i) + ".example");
    const auto lists = listOf(hosts);
    const auto document = buildRuleDocument(true, true, hosts, {});
    ASSERT_EQ(document.parts.size(), 3u);
    ASSERT_NE(document.parts.front().find(R"(ads\\.example)"), std::string::npos) << "first part";
    ASSERT_NE(document.parts.back().find(R"(tracker\\.example)"), std::string::npos) << "last part";

    ProxiedWebView view(proxy);
    service.registerController(view.controller);
    const auto folder = storage / std::string(kContentRulesFolderName);
    auto storedFiles = [&] { return storage.entries(folder); };
    // Equal numbers rule out leftovers, and the name check rules out a missing part. Either check
    // alone would let one of these through.
    auto storesExactly = [&](const CompiledRules& rules) {
        const auto files = storedFiles();
        if (files.size() != rules.lists.size()) return false;
        return std::ranges::all_of(rules.lists, [&](const auto& list) {
            return std::ranges::any_of(files, [&](const std::string& f) { return f.ends_with(list->identifier()); });
        });
    };

    compile(blockerSettings(), lists);
    ASSERT_FALSE(service.lastError.get()) << *service.lastError.get();
    ASSERT_TRUE(service.ruleList.get());
    EXPECT_EQ(service.ruleList.get()->lists.size(), 3u);
    // Each host counts as one rule on top of the 136 built-in ones, however many parts they are
    // spread over.
    EXPECT_EQ(service.ruleCount.get(), static_cast<int>(136 + hosts.size()));
    EXPECT_EQ(load(view, "news.example"), "tracker.example blocked, ads.example blocked, other.example loaded");
    EXPECT_EQ(load(view, "site.example"),
              "site.example loaded, tracker.example blocked, cdn.tracker.example blocked, nottracker.example loaded");
    EXPECT_TRUE(runMainLoopUntil([&] { return storesExactly(*service.ruleList.get()); }, 5s))
        << testing::PrintToString(storedFiles());

    // Same hosts, one site switched off. That site's page asks for ads.example from the first part
    // and tracker.example from the last, so a part without the exemption would show up as a
    // blocked image.
    compile(blockerSettings({"news.example"}), lists);
    EXPECT_EQ(service.ruleList.get()->lists.size(), 3u);
    EXPECT_EQ(load(view, "news.example"), "tracker.example loaded, ads.example loaded, other.example loaded")
        << "the switched-off site is exempt from every part";
    EXPECT_EQ(load(view, "site.example"),
              "site.example loaded, tracker.example blocked, cdn.tracker.example blocked, nottracker.example loaded");
    EXPECT_TRUE(runMainLoopUntil([&] { return storesExactly(*service.ruleList.get()); }, 5s))
        << "the parts of the replaced document are removed: " << testing::PrintToString(storedFiles());

    // The list removed: only the built-in rules stay, in one list.
    compile(blockerSettings({"news.example"}), BlockListState{});
    // An empty state has no sources, so the three parts shrink to one and the files of the others
    // must go.
    ASSERT_EQ(service.ruleList.get()->lists.size(), 1u);
    EXPECT_EQ(load(view, "site.example"),
              "site.example loaded, tracker.example loaded, cdn.tracker.example loaded, nottracker.example loaded");
    EXPECT_TRUE(runMainLoopUntil([&] { return storesExactly(*service.ruleList.get()); }, 5s))
        << testing::PrintToString(storedFiles());
}

// Each start asks the store for the same lists again. A list stored under its
// identifier is loaded (the document given with it is not even read); a new
// identifier, or a stored list that does not read, is compiled.
TEST_F(ContentBlockerGui, TheStoreLoadsAStoredListAndCompilesANewOrDamagedOne) {
    const auto folder = storage / std::string(kContentRulesFolderName);
    const std::string rules = buildRuleDocument(true, true, {"tracker.example"}, {}).text;
    // Not a rule document, so the engine cannot compile it. An answer with a list must then have
    // come from the stored file.
    const std::string notRules = "this is not a rule document";
    // Asks a store and waits for its answer. If none comes, the result is an error with the text
    // "no answer", so a timeout reads like a refusal.
    auto ask = [](ContentRuleStore& store, const std::string& identifier, const std::string& text) {
        std::optional<ContentRuleStore::CompileResult> answer;
        store.compile(identifier, text, [&](ContentRuleStore::CompileResult result) { answer = std::move(result); });
        EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::unexpected(std::string("no answer")));
    };
    // Looks a file up by the end of its name and returns an empty path if there is none, which the
    // tests use to check for absence.
    auto storedFile = [&](const std::string& identifier) {
        for (const auto& name : storage.entries(folder))
            if (name.ends_with(identifier)) return folder / name;
        return std::filesystem::path();
    };

    ASSERT_TRUE(ask(*store, "quarn-test-a", rules));
    ASSERT_FALSE(storedFile("quarn-test-a").empty()) << testing::PrintToString(storage.entries(folder));

    {
        // A new store on the same folder stands in for the next start of the browser. The scope
        // ends it before the file is damaged.
        auto later = WebKitContentRuleStore::create(folder);
        auto loaded = ask(*later, "quarn-test-a", notRules);
        ASSERT_TRUE(loaded) << "the stored list is loaded: " << loaded.error();
        EXPECT_EQ((*loaded)->identifier(), "quarn-test-a");

        // The loaded list blocks as the compiled one did.
        ProxiedWebView view(proxy);
        // The list goes straight to the controller, without the service, so the blocking seen here
        // comes from the loaded list alone.
        view.controller->addRuleList(**loaded);
        EXPECT_EQ(load(view, "news.example"), "tracker.example blocked, ads.example loaded, other.example loaded");

        // The same text now fails, which confirms that the success above did not come from reading
        // it. The failed compilation must not leave a file either.
        EXPECT_FALSE(ask(*later, "quarn-test-b", notRules)) << "a new identifier is compiled";
        EXPECT_TRUE(storedFile("quarn-test-b").empty());
    }

    // The intact file is read before any damage, both to cut it in half and to compare it with
    // what a later compilation writes.
    const std::string stored = test::readText(storedFile("quarn-test-a"));
    const struct {
        const char* damage;
        std::string contents;
    } damages[] = {
        {"emptied", ""},
        {"cut in half", stored.substr(0, stored.size() / 2)},
        {"overwritten", std::string(stored.size(), 'x')},
    };
    // The overwritten case keeps the file's length, so damage must be noticed from the contents
    // and not just from the size.
    for (const auto& [damage, contents] : damages) {
        SCOPED_TRACE(damage);
        test::writeText(storedFile("quarn-test-a"), contents);
        auto later = WebKitContentRuleStore::create(folder);
        // Asked first with text that cannot compile, so a list in the answer could only be the
        // damaged one.
        EXPECT_FALSE(ask(*later, "quarn-test-a", notRules)) << "a damaged list is not used";
        auto compiled = ask(*later, "quarn-test-a", rules);
        ASSERT_TRUE(compiled) << "the list is compiled again: " << compiled.error();
        // Compiling the same rules again gives the same bytes, which also leaves an intact file
        // for the next kind of damage.
        EXPECT_EQ(test::readText(storedFile("quarn-test-a")), stored) << "and replaces the damaged one";
        // Another new store, again with the unusable text, so the repaired file itself must be
        // what loads.
        EXPECT_TRUE(ask(*WebKitContentRuleStore::create(folder), "quarn-test-a", notRules)) << "which loads";
    }
}

}  // namespace
}  // namespace quarn
