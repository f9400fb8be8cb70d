/*
 * Drives ContentBlockerService through fakes that put compile, remove, clear and add calls into
 * one shared event list, so that their order across the store and the controllers can be compared.
 * A test calls compile, then ends the pending compilation by hand with succeed or fail, and checks
 * the observable properties, the installed lists and the events. Because the test picks when and
 * in which order compilations end, overlapping requests and multi-part documents run
 * deterministically. The rule counts come from the built-in hosts: 82 for trackers, 54 for ads,
 * 136 for both.
 */
#include "tabs/ContentBlockerService.hpp"

#include "app/DiagnosticsLog.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "tabs/ContentRules.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace quarn {
namespace {

using Events = std::vector<std::string>;

// Carries nothing but an identifier. Tests compare lists by shared_ptr, so equality means the very
// same object, not just an equal identifier.
class FakeRuleList : public CompiledRuleList {
public:
    explicit FakeRuleList(std::string identifier) : identifier_(std::move(identifier)) {}
    const std::string& identifier() const override { return identifier_; }

private:
    std::string identifier_;
};

// Records what it is asked and answers only when the test says so.
class FakeRuleStore : public ContentRuleStore {
public:
    explicit FakeRuleStore(Events& events) : events_(events) {}

    // One unanswered request. The completion is kept here until succeed or fail takes the entry
    // out and calls it, so it runs once.
    struct Compilation {
        std::string identifier;
        std::string text;
        std::function<void(CompileResult)> completion;
    };

    void compile(const std::string& identifier, const std::string& documentText,
                 std::function<void(CompileResult)> completion) override {
        events_.push_back("compile " + identifier);
        pending.push_back({identifier, documentText, std::move(completion)});
    }
    void remove(const std::string& identifier, std::function<void(bool)> completion) override {
        // Unlike compile, this answers before it returns, so the event is recorded at the exact
        // moment the service asks.
        events_.push_back("remove " + identifier);
        completion(false);  // the service must not care
    }

    // Finishes the pending compilation at `index` (in the order they were asked for).
    std::shared_ptr<const CompiledRuleList> succeed(size_t index = 0) {
        // The entry leaves the queue before its completion runs, because the completion may call
        // compile again for the next part and append to the same queue.
        auto c = take(index);
        auto list = std::make_shared<FakeRuleList>(c.identifier);
        c.completion(list);
        return list;
    }
    void fail(std::string description, size_t index = 0) { take(index).completion(std::unexpected(description)); }

    std::deque<Compilation> pending;

private:
    Compilation take(size_t index) {
        // at() throws when nothing is pending at the index, so a test that expects a compilation
        // which was never requested fails here. Later entries move down by one: after take(0), the
        // former entry 1 is found at 0.
        Compilation c = std::move(pending.at(index));
        pending.erase(pending.begin() + static_cast<long>(index));
        return c;
    }
    // Shared with the controllers and owned by the test, which must keep it alive longer than this
    // store.
    Events& events_;
};

// Stands in for one web view. It writes its name into the shared events, which shows the order
// among several controllers, while `installed` holds what would be in force now: a clear empties
// it and each add appends.
class FakeController : public UserContentController {
public:
    FakeController(std::string name, Events& events) : name_(std::move(name)), events_(events) {}
    void removeAllRuleLists() override {
        events_.push_back(name_ + " clear");
        installed.clear();
    }
    void addRuleList(const CompiledRuleList& list) override {
        events_.push_back(name_ + " add " + list.identifier());
        installed.push_back(list.identifier());
    }
    std::vector<std::string> installed;

private:
    std::string name_;
    Events& events_;
};

// The blocker is on in these settings even when both categories are off; that combination means
// "on, with nothing built in to block" and differs from blockerOff.
AppSettings blocker(bool trackers, bool ads, std::vector<std::string> disabled = {}) {
    AppSettings s;
    s.contentBlockerEnabled = true;
    s.blockTrackers = trackers;
    s.blockAds = ads;
    s.blockerDisabledHosts = std::move(disabled);
    return s;
}

AppSettings blockerOff() {
    // Both categories stay on, so the main switch alone is what makes the difference.
    AppSettings s = blocker(true, true);
    s.contentBlockerEnabled = false;
    return s;
}

using Lists = std::vector<std::shared_ptr<const CompiledRuleList>>;

// The lists installed by the service, in order; none while it has no rules.
Lists installedLists(const ContentBlockerService& service) {
    const auto& rules = service.ruleList.get();
    // The lists are copied out, so a result taken before a later compile is not changed by it.
    return rules ? rules->lists : Lists{};
}

std::string identifierFor(const AppSettings& s, const BlockListState& lists = {}) {
    return compileRuleListDocument(s.blockTrackers, s.blockAds, lists.enabledDomains(), s.blockerDisabledHosts);
}

class ContentBlockerServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // Registered before the observers are attached and the events cleared, so each test starts
        // with one known controller and no trace of the setup.
        controller = std::make_shared<FakeController>("view", events);
        service.registerController(controller);
        service.ruleList.observe([this](auto&) { ++notified["ruleList"]; });
        service.ruleCount.observe([this](auto&) { ++notified["ruleCount"]; });
        service.lastError.observe([this](auto&) { ++notified["lastError"]; });
        service.isCompiling.observe([this](auto&) { ++notified["isCompiling"]; });
        events.clear();
    }
    // The log destination outlives the test body, whereas the scratch folder it points into is a
    // local of that body.
    void TearDown() override { setDiagnosticLogDestination(std::nullopt); }

    // Compiles and completes successfully; returns the installed list.
    std::shared_ptr<const CompiledRuleList> compiled(const AppSettings& s, const BlockListState& lists = {}) {
        // Fits only a request that leads to exactly one compilation. An unchanged or empty one
        // leaves nothing for succeed to take, and a multi-part one would stop after its first
        // part. Events and notifications are cleared afterwards, so callers see just what follows.
        service.compile(s, lists);
        auto list = store->succeed();
        events.clear();
        notified.clear();
        return list;
    }

    // Declared first, and so destroyed last, because the store and the controller hold references
    // to it. The store must likewise precede the service that is constructed from it.
    Events events;
    std::map<std::string, int> notified;
    std::shared_ptr<FakeRuleStore> store = std::make_shared<FakeRuleStore>(events);
    ContentBlockerService service{store};
    std::shared_ptr<FakeController> controller;
};

// The plain path from start to end: request, pending compilation, completion, installation, and
// then a controller that registers late.
TEST_F(ContentBlockerServiceTest, CompilesAndInstallsInEveryController) {
    EXPECT_FALSE(service.ruleList.get());
    EXPECT_EQ(service.ruleCount.get(), 0);
    EXPECT_FALSE(service.compiledIdentifier());

    bool done = false;
    service.compile(blocker(true, true), {}, [&] { done = true; });
    ASSERT_EQ(store->pending.size(), 1u);
    const std::string id = identifierFor(blocker(true, true));
    EXPECT_EQ(store->pending[0].identifier, id);
    // The document is a JSON array with one element per rule: 82 + 54 = 136.
    EXPECT_EQ(Json::parse(store->pending[0].text).size(), 136u);
    EXPECT_EQ(ruleListIdentifier(store->pending[0].text), id) << "the compiled text is the hashed text";
    EXPECT_TRUE(service.isCompiling.get());
    EXPECT_FALSE(done);

    auto list = store->succeed();
    EXPECT_TRUE(done);
    EXPECT_EQ(installedLists(service), Lists{list});
    EXPECT_EQ(service.ruleCount.get(), 136);
    EXPECT_EQ(service.compiledIdentifier(), id);
    EXPECT_FALSE(service.lastError.get());
    EXPECT_FALSE(service.isCompiling.get());
    EXPECT_EQ(events, (Events{"compile " + id, "view clear", "view add " + id}));
    // isCompiling changes twice, to true and back to false. lastError is missing from the map
    // because it was empty before and after, and an unchanged value notifies nobody.
    EXPECT_EQ(notified, (std::map<std::string, int>{{"ruleList", 1}, {"ruleCount", 1}, {"isCompiling", 2}}));

    // A web view created later receives the list.
    auto later = std::make_shared<FakeController>("later", events);
    service.registerController(later);
    EXPECT_EQ(later->installed, Events{id});
}

// Repeating a request whose document is already installed must not reach the store or the
// controllers, yet its completion still has to run, or the caller would wait forever.
TEST_F(ContentBlockerServiceTest, AnUnchangedRequestTouchesNothing) {
    BlockListState lists;
    BlockListSource source;
    lists.sources = {source};
    // Domains are looked up by the id of their source, so the key has to come from the same source
    // object that was put into `sources`.
    lists.domainsBySource[source.id.toString()] = {"a.example"};
    compiled(blocker(true, false), lists);

    int waited = 0;
    service.compile(blocker(true, false), lists, [&] { ++waited; });
    EXPECT_EQ(waited, 1) << "nothing to wait for";
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(notified.empty());
    // 82 tracker rules plus one for a.example.
    EXPECT_EQ(service.ruleCount.get(), 83);
}

TEST_F(ContentBlockerServiceTest, AnEmptyDocumentInstallsNothing) {
    compiled(blocker(true, true));
    service.compile(blocker(false, false), {});
    EXPECT_TRUE(store->pending.empty());
    EXPECT_FALSE(service.ruleList.get());
    EXPECT_EQ(service.ruleCount.get(), 0);
    // An empty document still has an identifier, which tells "on, but nothing to block" apart from
    // "switched off", where there is none.
    EXPECT_EQ(service.compiledIdentifier(), "quarnbrowser-blocker-9612b07b5ecb5a5");
    // The controllers lose the old list at once, but at this point the store is not asked to
    // remove it.
    EXPECT_EQ(events, Events{"view clear"});

    // One switched-off site alone is one rule to compile.
    service.compile(blocker(false, false, {"site.example"}), {});
    ASSERT_EQ(store->pending.size(), 1u);
    store->succeed();
    EXPECT_EQ(service.ruleCount.get(), 1);
}

TEST_F(ContentBlockerServiceTest, SwitchingOffRemovesEveryListAndClearsTheError) {
    compiled(blocker(true, true));
    service.compile(blocker(true, false), {});
    // Leaves an error behind while the first list stays installed, so that switching off has both
    // to clear.
    store->fail("engine says no");
    ASSERT_EQ(service.lastError.get(), "engine says no");
    auto second = std::make_shared<FakeController>("second", events);
    service.registerController(second);
    events.clear();

    service.compile(blockerOff(), {});
    EXPECT_FALSE(service.ruleList.get());
    EXPECT_EQ(service.ruleCount.get(), 0);
    // Forgetting the identifier is what makes the request below compile again, although its
    // settings equal those of the first list.
    EXPECT_FALSE(service.compiledIdentifier());
    EXPECT_FALSE(service.lastError.get());
    EXPECT_EQ(events, (Events{"view clear", "second clear"})) << "the store is left alone";

    // Switching on again compiles again.
    service.compile(blocker(true, true), {});
    EXPECT_EQ(store->pending.size(), 1u);
}

// A failed compilation must leave the user with the protection that was there before: list, count
// and identifier stay, and only the error and the log tell of it.
TEST_F(ContentBlockerServiceTest, AFailureKeepsThePreviousListAndIsLogged) {
    test::ScratchFolder folder;
    setDiagnosticLogDestination(folder / "diagnostics.log");
    auto before = compiled(blocker(true, true));
    const auto beforeId = service.compiledIdentifier();

    bool done = false;
    service.compile(blocker(true, false), {}, [&] { done = true; });
    store->fail("Invalid trigger flags array");
    EXPECT_TRUE(done);
    EXPECT_EQ(service.lastError.get(), "Invalid trigger flags array");
    EXPECT_EQ(installedLists(service), Lists{before});
    EXPECT_EQ(service.ruleCount.get(), 136);
    // Still the identifier of the old document. Had the failed one been recorded, the repeat below
    // would count as unchanged and never be retried.
    EXPECT_EQ(service.compiledIdentifier(), beforeId);
    EXPECT_FALSE(service.isCompiling.get());
    EXPECT_EQ(controller->installed, Events{*beforeId});
    EXPECT_NE(test::readText(folder / "diagnostics.log")
                  .find("[blocker] rule compilation failed: Invalid trigger flags array\n"),
              std::string::npos);

    // The same request compiles again, and success clears the error.
    service.compile(blocker(true, false), {});
    ASSERT_EQ(store->pending.size(), 1u);
    store->succeed();
    EXPECT_FALSE(service.lastError.get());
    EXPECT_EQ(service.ruleCount.get(), 82);
}

// Uses no fixture because the service has to be built with a null store. The failure is reported
// before compile returns, through the same error property and log line as a failure of the engine.
TEST(ContentBlockerServiceWithoutStore, AMissingStoreIsAFailureNotASilentSwitchOff) {
    test::ScratchFolder folder;
    setDiagnosticLogDestination(folder / "diagnostics.log");
    Events events;
    ContentBlockerService service(nullptr);
    auto controller = std::make_shared<FakeController>("view", events);
    service.registerController(controller);

    bool done = false;
    service.compile(blocker(true, true), {}, [&] { done = true; });
    EXPECT_TRUE(done);
    ASSERT_TRUE(service.lastError.get());
    EXPECT_EQ(*service.lastError.get(), "No content rule store is available.");
    EXPECT_FALSE(service.compiledIdentifier()) << "the next request tries again";
    EXPECT_FALSE(service.isCompiling.get());
    EXPECT_NE(test::readText(folder / "diagnostics.log")
                  .find("[blocker] rule compilation failed: No content rule store is available.\n"),
              std::string::npos);
    // There is no fixture TearDown here to do this.
    setDiagnosticLogDestination(std::nullopt);

    // Nothing to compile needs no store.
    service.compile(blocker(false, false), {});
    EXPECT_EQ(service.compiledIdentifier(), "quarnbrowser-blocker-9612b07b5ecb5a5");
}

// Removing the old list first would leave a time in which controllers still use a list the store
// no longer has, so the removal has to come last.
TEST_F(ContentBlockerServiceTest, TheReplacedListIsRemovedFromTheStoreOnlyAfterTheNewOneIsInstalled) {
    compiled(blocker(true, true));
    const auto old = *service.compiledIdentifier();
    service.compile(blocker(true, false), {});
    const auto next = store->pending[0].identifier;
    store->succeed();
    EXPECT_EQ(events, (Events{"compile " + next, "view clear", "view add " + next, "remove " + old}));
}

// Two requests overlap and end in reverse order. The result of the older one must not overwrite
// the newer one, and each completion has to run exactly once.
TEST_F(ContentBlockerServiceTest, OnlyTheNewestRequestInstallsItsResult) {
    const auto a = blocker(true, false), b = blocker(false, true);
    int doneA = 0, doneB = 0;
    service.compile(a, {}, [&] { ++doneA; });
    service.compile(b, {}, [&] { ++doneB; });
    ASSERT_EQ(store->pending.size(), 2u);

    // The newer one ends first and is installed.
    auto listB = store->succeed(1);
    EXPECT_EQ(installedLists(service), Lists{listB});
    EXPECT_EQ(service.ruleCount.get(), 54);
    EXPECT_FALSE(service.isCompiling.get());
    EXPECT_EQ(doneA, 1) << "a superseded request ends with the one that superseded it";
    EXPECT_EQ(doneB, 1);
    events.clear();

    // The older one ends last and is dropped, its stored list discarded.
    store->succeed(0);
    EXPECT_EQ(installedLists(service), Lists{listB});
    EXPECT_EQ(service.ruleCount.get(), 54);
    EXPECT_EQ(service.compiledIdentifier(), identifierFor(b));
    EXPECT_EQ(controller->installed, Events{identifierFor(b)});
    // The compilation did succeed, so the store now holds a list that nobody will use. It is
    // removed without touching a controller.
    EXPECT_EQ(events, Events{"remove " + identifierFor(a)});
    // The completion already ran when the newer request ended, and must not run a second time.
    EXPECT_EQ(doneA, 1);
}

// The opposite order to the test above: the older request ends while the newer one is still
// running, so neither its error nor its end may show.
TEST_F(ContentBlockerServiceTest, ASupersededCompilationEndingFirstChangesNothing) {
    auto before = compiled(blocker(true, true));
    service.compile(blocker(true, false), {});
    service.compile(blocker(false, true), {});
    store->fail("stale failure", 0);
    EXPECT_FALSE(service.lastError.get()) << "a superseded failure is dropped too";
    EXPECT_TRUE(service.isCompiling.get()) << "the newest is still running";
    EXPECT_EQ(installedLists(service), Lists{before});
    // The failed entry has left the queue, so index 0 is now the newer request.
    store->succeed(0);
    EXPECT_EQ(service.ruleCount.get(), 54);
    EXPECT_FALSE(service.isCompiling.get());
}

// Some requests finish inside compile without asking the store. They still have to count as the
// newest, or the compilation already running would install its result over them.
TEST_F(ContentBlockerServiceTest, ARequestThatEndsAtOnceSupersedesOneStillRunning) {
    // `last` is the request that ends at once, and `listAfter` tells whether a list remains
    // installed after it.
    struct Case {
        std::string name;
        AppSettings last;
        bool listAfter;
    };
    const std::vector<Case> cases = {
        {"switched off", blockerOff(), false},
        {"back to what is installed", blocker(true, true), true},
        {"nothing to block", blocker(false, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto installed = compiled(blocker(true, true));
        service.compile(blocker(true, false), {});
        const auto stale = store->pending[0].identifier;
        service.compile(c.last, {});
        EXPECT_FALSE(service.isCompiling.get());
        // A copy, not a reference, so the comparison after the stale completion shows whether the
        // property was replaced, even by an equal value.
        const auto ruleListBefore = service.ruleList.get();
        EXPECT_EQ(ruleListBefore != nullptr, c.listAfter);
        events.clear();

        store->succeed();
        EXPECT_EQ(service.ruleList.get(), ruleListBefore);
        EXPECT_EQ(events, Events{"remove " + stale}) << "no controller is touched";
        // Resets the service for the next round. After "back to what is installed" the full list
        // is still in place, so the next compiled() would be an unchanged request and leave
        // succeed with nothing to take.
        service.compile(blockerOff(), {});
    }
}

// A view that registers in mid-compilation must not go unprotected until the end, nor keep both
// lists once the new one arrives.
TEST_F(ContentBlockerServiceTest, AViewCreatedDuringACompilationGetsThePreviousListThenTheNewOne) {
    auto before = compiled(blocker(true, true));
    service.compile(blocker(true, false), {});
    auto during = std::make_shared<FakeController>("during", events);
    service.registerController(during);
    EXPECT_EQ(during->installed, Events{before->identifier()});
    auto after = store->succeed();
    EXPECT_EQ(during->installed, Events{after->identifier()});
}

TEST_F(ContentBlockerServiceTest, ControllersAreHeldWeakly) {
    // Drops the last owner. The compilation that follows then has to pass over a controller that
    // no longer exists.
    controller.reset();
    compiled(blocker(true, true));
    auto fresh = std::make_shared<FakeController>("fresh", events);
    service.registerController(fresh);
    // Registering handed the current list to the new controller, which was recorded as an event.
    events.clear();
    service.compile(blockerOff(), {});
    EXPECT_EQ(events, Events{"fresh clear"});
}

// One enabled list of `count` hosts named "h<i>.example".
BlockListState listOf(size_t count) {
    BlockListState lists;
    BlockListSource source;
    // The source is stored by copy with the same id, so the key below matches it. The hosts all
    // differ, which makes the number of rules equal `count`: listOf(3) gives h0, h1 and h2.
    lists.sources = {source};
    auto& hosts = lists.domainsBySource[source.id.toString()];
    for (size_t i = 0; i < count; ++i) hosts.push_back("h" + std::to_string(i) + ".example");
    return lists;
}

std::vector<std::string> identifiersOf(const Lists& lists) {
    std::vector<std::string> ids;
    for (const auto& list : lists) ids.push_back(list->identifier());
    return ids;
}

// A document with more rules than one part may hold is split. The parts are compiled in sequence,
// and the switch to them happens in one step after the last.
TEST_F(ContentBlockerServiceTest, ALargeDocumentIsCompiledPartAfterPartAndInstalledWhole) {
    auto before = compiled(blocker(true, true));
    const auto lists = listOf(2 * kBlockRulesPerPart);  // with the built-in hosts: three parts
    const auto settings = blocker(true, true, {"site.example"});
    const std::string id = identifierFor(settings, lists);

    bool done = false;
    service.compile(settings, lists, [&] { done = true; });
    for (size_t part = 1; part <= 3; ++part) {
        SCOPED_TRACE(part);
        ASSERT_EQ(store->pending.size(), 1u) << "one part at a time";
        // Parts are numbered from 1 and add their number to the document's identifier, while a
        // document that fits in one part uses the identifier as it is.
        EXPECT_EQ(store->pending[0].identifier, id + "-" + std::to_string(part));
        EXPECT_EQ(controller->installed, Events{before->identifier()}) << "nothing changes before the last part";
        EXPECT_TRUE(service.isCompiling.get());
        EXPECT_FALSE(done);
        // The completion of one part requests the next before it returns, so the next round finds
        // it pending.
        store->succeed();
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(service.isCompiling.get());
    // Two full parts of list hosts, the 136 built-in rules, and one for the switched-off
    // site.example. The excess of 137 is what calls for a third part.
    EXPECT_EQ(service.ruleCount.get(), static_cast<int>(2 * kBlockRulesPerPart + 136 + 1));
    EXPECT_EQ(service.compiledIdentifier(), id);
    ASSERT_TRUE(service.ruleList.get());
    // The rule set as a whole goes by the document's identifier, without a part number; the lists
    // in it carry the numbered ones.
    EXPECT_EQ(service.ruleList.get()->identifier, id);
    const Events parts{id + "-1", id + "-2", id + "-3"};
    EXPECT_EQ(identifiersOf(installedLists(service)), parts);
    EXPECT_EQ(controller->installed, parts);
    EXPECT_EQ(events.back(), "remove " + before->identifier()) << "the replaced list leaves the store after";

    auto later = std::make_shared<FakeController>("later", events);
    service.registerController(later);
    EXPECT_EQ(later->installed, parts);

    // A smaller list replaces all of them, in every controller and in the store.
    events.clear();
    service.compile(settings, listOf(10));
    // 10 + 136 + 1 = 147 rules fit in one part, so a single success completes the request.
    const std::string small = store->pending.at(0).identifier;
    store->succeed();
    EXPECT_EQ(controller->installed, Events{small});
    // Controllers are served in the order of registration, each cleared and filled before the
    // next. The three old parts leave the store only after both have the new list.
    EXPECT_EQ(events, (Events{"compile " + small, "view clear", "view add " + small, "later clear", "later add " + small,
                              "remove " + id + "-1", "remove " + id + "-2", "remove " + id + "-3"}));
}

// Installation is all or nothing. When part 2 fails, part 1 is already in the store without a use,
// so it has to go, while the previous list stays in both places.
TEST_F(ContentBlockerServiceTest, AFailedPartKeepsThePreviousListsAndRemovesTheCompiledParts) {
    auto before = compiled(blocker(true, true));
    const auto lists = listOf(2 * kBlockRulesPerPart);
    const std::string id = identifierFor(blocker(true, true), lists);
    service.compile(blocker(true, true), lists);
    store->succeed();
    store->fail("Too many rules");
    EXPECT_TRUE(store->pending.empty()) << "the third part is never sent";
    EXPECT_EQ(service.lastError.get(), "Too many rules");
    EXPECT_EQ(installedLists(service), Lists{before});
    EXPECT_EQ(controller->installed, Events{before->identifier()});
    EXPECT_EQ(service.ruleCount.get(), 136);
    EXPECT_FALSE(service.isCompiling.get());
    EXPECT_EQ(events.back(), "remove " + id + "-1");
    // compiled() emptied the events, so this covers everything since the large request began.
    EXPECT_EQ(std::ranges::count(events, "remove " + before->identifier()), 0);
}

// A superseded document has to stop at its next completion. Sending its other parts would be
// wasted work and would put more unused lists into the store.
TEST_F(ContentBlockerServiceTest, ASupersededLargeDocumentStopsAndLeavesNothingInTheStore) {
    compiled(blocker(true, true));
    const auto lists = listOf(2 * kBlockRulesPerPart);
    const std::string old = identifierFor(blocker(true, true), lists);
    service.compile(blocker(true, true), lists);
    service.compile(blocker(true, false), {});
    // One entry each: part 1 of the large document and the whole of the small one.
    ASSERT_EQ(store->pending.size(), 2u);
    const std::string newer = store->pending[1].identifier;

    store->succeed(0);  // part 1 of the superseded document
    EXPECT_EQ(store->pending.size(), 1u) << "no further part is sent";
    EXPECT_EQ(events.back(), "remove " + old + "-1");
    store->succeed();
    EXPECT_EQ(controller->installed, Events{newer});
    EXPECT_EQ(service.ruleCount.get(), 82);
}

// Switching off installs no replacement, so the service has to remember which lists are still in
// the store and remove them after the next successful installation.
TEST_F(ContentBlockerServiceTest, ListsInUseBeforeTheBlockerWasSwitchedOffLeaveTheStoreOnceOthersAreInstalled) {
    auto first = compiled(blocker(true, true));
    service.compile(blockerOff(), {});
    EXPECT_EQ(events, Events{"view clear"}) << "switching off leaves the store alone";
    events.clear();

    service.compile(blocker(true, false), {});
    const std::string next = store->pending.at(0).identifier;
    store->succeed();
    EXPECT_EQ(events, (Events{"compile " + next, "view clear", "view add " + next, "remove " + first->identifier()}));
}

// With a scheduler, the service builds a large document on a worker and goes on in a task on the
// main thread. The tests therefore call waitUntilDocumentsBuilt first and runPending second; the
// other way round, the task might not be queued yet.
TEST(ContentBlockerServiceWorker, ALargeDocumentIsBuiltOffTheMainThread) {
    Events events;
    test::ManualScheduler mainThread;
    auto store = std::make_shared<FakeRuleStore>(events);
    ContentBlockerService service(store, &mainThread);
    const auto lists = listOf(2 * kBlockRulesPerPart);

    // A small document is still built at once.
    service.compile(blocker(true, true), {});
    EXPECT_EQ(store->pending.size(), 1u);
    store->succeed();

    int done = 0;
    service.compile(blocker(true, true), lists, [&] { ++done; });
    EXPECT_TRUE(store->pending.empty()) << "the document is not built yet";
    // The flag covers the compilation in the store, not the building of the document, and so turns
    // true only after runPending.
    EXPECT_FALSE(service.isCompiling.get());
    service.waitUntilDocumentsBuilt();
    mainThread.runPending();
    ASSERT_EQ(store->pending.size(), 1u);
    EXPECT_EQ(store->pending[0].identifier, identifierFor(blocker(true, true), lists) + "-1");
    EXPECT_TRUE(service.isCompiling.get());
    while (!store->pending.empty()) store->succeed();
    EXPECT_EQ(done, 1);

    // The same request again: built, found unchanged, nothing compiled.
    service.compile(blocker(true, true), lists, [&] { ++done; });
    service.waitUntilDocumentsBuilt();
    mainThread.runPending();
    // Whether a large request is unchanged shows only once its document is built, so even this
    // repeat takes the way through the worker before its completion runs.
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(store->pending.empty());

    // A request superseded while its document is built never compiles.
    service.compile(blocker(true, true), listOf(3 * kBlockRulesPerPart), [&] { ++done; });
    service.compile(blockerOff(), {});
    service.waitUntilDocumentsBuilt();
    mainThread.runPending();
    // The superseded request still reports its end once, although its document was dropped.
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(store->pending.empty());
    EXPECT_FALSE(service.ruleList.get());
}

// The store keeps the completion longer than the service lives, so the completion must find out
// that the service is gone before using it.
TEST(ContentBlockerServiceLifetime, ACompletionAfterTheServiceIsGoneIsIgnored) {
    Events events;
    auto store = std::make_shared<FakeRuleStore>(events);
    auto service = std::make_unique<ContentBlockerService>(store);
    service->compile(blocker(true, true), {});
    service.reset();
    store->succeed();
    // Just the compile request: without the service, nothing is installed or removed.
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace quarn
