/*
 * Tests the state behind the block lists: the sources, the hosts downloaded for each, and the JSON
 * file that keeps both. Hosts are stored under the text of their source's id, apart from the
 * source itself, so most tests check that the two sides stay in step when a list is added,
 * disabled, updated or removed. enabledDomains() joins them into the hosts that take effect. The
 * file tests save and reload a state through JSONFileStore and feed it damaged text, and the last
 * test checks the built-in lists against the parser's rules.
 */
#include "tabs/BlockListState.hpp"

#include "app/JSONFileStore.hpp"
#include "base/Url.hpp"
#include "support/ScratchFolder.hpp"
#include "tabs/BlockListParser.hpp"
#include "tabs/BuiltInBlockLists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quarn {
namespace {

// The id is left at its default. The tests rely on it differing between sources, because it is the
// key into domainsBySource.
BlockListSource source(std::string url, bool enabled = true) {
    BlockListSource s;
    s.name = "List";
    s.url = std::move(url);
    s.enabled = enabled;
    return s;
}

TEST(BlockListSource, OnlyHttpsAddressesWithAHostAreValid) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://lists.example/hosts.txt", true},
        {"HTTPS://Lists.Example/hosts.txt", true},
        {"https://127.0.0.1:8443/list", true},
        {"http://lists.example/hosts.txt", false},
        {"ftp://lists.example/hosts.txt", false},
        {"lists.example/hosts.txt", false},
        {"https://", false},
        {"", false},
        {"not an address", false},
    };
    for (const auto& [url, valid] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(source(url).hasValidURL(), valid);
    }
}

TEST(BlockListSource, SuggestedSourcesAreFixedForTheRun) {
    // Kept as a reference, not a copy, so that the address comparison further down means
    // something.
    const auto& suggested = defaultBlockListSources();
    ASSERT_EQ(suggested.size(), 2u);
    EXPECT_TRUE(suggested[0].name.ends_with("Ad and tracking server list"));
    EXPECT_EQ(suggested[1].name, "EasyPrivacy (domain rules only)");
    for (const auto& s : suggested) {
        EXPECT_TRUE(s.hasValidURL()) << s.url;
        EXPECT_TRUE(s.enabled);
        EXPECT_FALSE(s.lastUpdated);
        EXPECT_EQ(s.domainCount, 0);
    }
    EXPECT_NE(suggested[0].id, suggested[1].id);
    // Each call must return the same object. Its ids then stay the same for the whole run, and a
    // suggestion can be compared with one fetched earlier.
    EXPECT_EQ(&defaultBlockListSources(), &suggested);
    EXPECT_EQ(defaultBlockListSources()[0].id, suggested[0].id);
}

TEST(BlockListState, EnabledDomainsFollowSourceOrderAndSkipDisabledAndUnknownSources) {
    BlockListState state;
    auto first = source("https://a.example/list");
    auto off = source("https://b.example/list", false);
    auto never = source("https://c.example/list");  // nothing downloaded yet
    auto last = source("https://d.example/list");
    // Deliberately not in the order of creation, so the result shows that the order of sources
    // decides.
    state.sources = {last, off, never, first};
    state.domainsBySource[first.id.toString()] = {"a.example", "shared.example"};
    state.domainsBySource[off.id.toString()] = {"off.example"};
    state.domainsBySource[last.id.toString()] = {"d.example", "shared.example"};
    // Hosts under an id that no source has; they must not reach the result.
    state.domainsBySource[Uuid::random().toString()] = {"orphan.example"};

    // shared.example appears twice, once for each list that has it: the lists are strung together
    // without removing duplicates.
    EXPECT_EQ(state.enabledDomains(),
              (std::vector<std::string>{"d.example", "shared.example", "a.example", "shared.example"}));

    BlockListState onlyDisabled;
    onlyDisabled.sources = {off};
    onlyDisabled.domainsBySource[off.id.toString()] = {"off.example"};
    EXPECT_TRUE(onlyDisabled.enabledDomains().empty());
}

TEST(BlockListState, CustomListsAreNamedAfterTheirHostAndKeptAsTyped) {
    struct Case {
        std::string url;
        std::string name;
    };
    // The name is the host in lower case and without the port; a text that has no host serves as
    // its own name.
    const std::vector<Case> cases = {
        {"HTTPS://Lists.Example/Hosts.txt", "lists.example"},
        {"https://127.0.0.1:8443/list", "127.0.0.1"},
        {"not an address", "not an address"},
    };
    BlockListState state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto& added = state.addCustomList(c.url);
        EXPECT_EQ(added.name, c.name);
        EXPECT_EQ(added.url, c.url);
        EXPECT_TRUE(added.enabled);
        EXPECT_FALSE(added.lastUpdated);
        EXPECT_EQ(added.domainCount, 0);
    }
    // The same address twice gives two lists.
    state.addCustomList(cases[0].url);
    // Three from the table and the repeated one.
    ASSERT_EQ(state.sources.size(), 4u);
    EXPECT_EQ(state.sources[3].url, state.sources[0].url);
    EXPECT_NE(state.sources[3].id, state.sources[0].id);
    EXPECT_TRUE(state.domainsBySource.empty()) << "nothing is downloaded";
    EXPECT_TRUE(state.enabledDomains().empty());
}

TEST(BlockListState, ASuggestionHidesWhileAListHasExactlyItsAddress) {
    const auto& suggested = defaultBlockListSources();
    BlockListState state;
    EXPECT_EQ(state.offeredSuggestions(), suggested);

    state.addSuggestedList(suggested[1]);
    // Compares whole sources, so the suggestion keeps its id as well as its address.
    EXPECT_EQ(state.sources, std::vector<BlockListSource>{suggested[1]}) << "added unchanged";
    EXPECT_EQ(state.offeredSuggestions(), std::vector<BlockListSource>{suggested[0]});

    // Typed by hand: the same text hides it, any other spelling does not.
    state.addCustomList(suggested[0].url + "#");
    EXPECT_EQ(state.offeredSuggestions().size(), 1u);
    const auto typed = state.addCustomList(suggested[0].url).id;
    EXPECT_TRUE(state.offeredSuggestions().empty());

    // Removal takes two calls, one for the hosts and one for the source. Each returns whether it
    // changed anything, hence false here.
    EXPECT_FALSE(state.removeDomains(typed)) << "nothing downloaded for it";
    EXPECT_TRUE(state.removeSources(typed));
    EXPECT_EQ(state.offeredSuggestions(), std::vector<BlockListSource>{suggested[0]}) << "offered again";
}

TEST(BlockListState, ADisabledListKeepsItsHostsButLeavesTheRules) {
    BlockListState state;
    const auto id = state.addCustomList("https://a.example/list").id;
    const Date when = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4};
    ASSERT_TRUE(state.storeDownload(id, {"a.example", "b.example"}, when));
    // The count is taken from the stored hosts; no caller passes it in.
    EXPECT_EQ(state.sources[0].domainCount, 2);
    EXPECT_EQ(state.sources[0].lastUpdated, when);

    EXPECT_TRUE(state.setListEnabled(id, false));
    // Already disabled, so the second call reports no change.
    EXPECT_FALSE(state.setListEnabled(id, false));
    EXPECT_FALSE(state.setListEnabled(Uuid::random(), true)) << "an unknown list changes nothing";
    EXPECT_TRUE(state.enabledDomains().empty());
    // The hosts stay stored and enabledDomains() leaves them out. That is why switching the list
    // on again brings them back without a new download.
    EXPECT_EQ(state.domainsBySource.at(id.toString()), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(state.sources[0].domainCount, 2);
    EXPECT_EQ(state.sources[0].lastUpdated, when);

    EXPECT_TRUE(state.setListEnabled(id, true));
    EXPECT_EQ(state.enabledDomains(), (std::vector<std::string>{"a.example", "b.example"}));
}

TEST(BlockListState, ADownloadReplacesTheHostsAsAWholeUnlessItsListIsGone) {
    BlockListState state;
    const auto id = state.addCustomList("https://a.example/list").id;
    const auto other = state.addCustomList("https://b.example/list").id;
    ASSERT_TRUE(state.storeDownload(id, {"old.example", "kept.example"}, Date{}));
    ASSERT_TRUE(state.storeDownload(other, {"other.example"}, Date{}));
    const Date later = Date{} + std::chrono::hours(5);
    // Replaces and does not merge: kept.example disappears along with old.example.
    ASSERT_TRUE(state.storeDownload(id, {"new.example"}, later));
    EXPECT_EQ(state.domainsBySource.at(id.toString()), std::vector<std::string>{"new.example"});
    EXPECT_EQ(state.sources[0].domainCount, 1);
    EXPECT_EQ(state.sources[0].lastUpdated, later);

    // Removed while its download ran: two steps, then the download ends.
    EXPECT_TRUE(state.removeDomains(id));
    EXPECT_TRUE(state.removeSources(id));
    const BlockListState removed = state;
    EXPECT_FALSE(state.storeDownload(id, {"late.example"}, later + std::chrono::hours(1)));
    // Compares the whole state, so a refused download may not leave even a partial change.
    EXPECT_EQ(state, removed);
    EXPECT_FALSE(state.domainsBySource.contains(id.toString()));
    EXPECT_EQ(state.enabledDomains(), std::vector<std::string>{"other.example"});
}

TEST(BlockListState, ACopyWithADownloadMatchesStoringItInPlaceAndLeavesTheOriginal) {
    BlockListState state;
    const auto first = state.addCustomList("https://a.example/list").id;
    const auto second = state.addCustomList("https://b.example/list").id;
    // Has no hosts yet, so its copy must gain a key, while the copies for the other two replace an
    // existing one.
    const auto fresh = state.addCustomList("https://c.example/list").id;
    ASSERT_TRUE(state.storeDownload(first, {"a1.example", "a2.example"}, Date{}));
    ASSERT_TRUE(state.storeDownload(second, {"b1.example"}, Date{}));
    state.domainsBySource["ORPHAN"] = {"orphan.example"};  // of no list: carried along as it is
    const BlockListState original = state;
    const Date later = Date{} + std::chrono::hours(5);

    for (const auto& id : {first, second, fresh}) {
        SCOPED_TRACE(id.toString());
        // storeDownload on a separate copy supplies the expected value, so both ways of storing
        // have to agree in every compared field, including the orphaned hosts.
        BlockListState expected = state;
        ASSERT_TRUE(expected.storeDownload(id, {"new.example"}, later));
        const auto copy = state.withDownload(id, {"new.example"}, later);
        ASSERT_TRUE(copy);
        EXPECT_EQ(*copy, expected);
        // Checked in each round, because the next one starts from the same state.
        EXPECT_EQ(state, original);
    }
    EXPECT_EQ(state.withDownload(Uuid::random(), {"new.example"}, later), std::nullopt) << "no list has the id";
}

TEST(BlockListState, FileHoldsSortedKeysAndRoundTrips) {
    test::ScratchFolder folder;
    const auto file = folder / std::string(kBlockListsFileName);

    BlockListState state;
    auto downloaded = source("https://lists.example/hosts");
    // Fixed ids make the file text predictable. This one is parsed from lower case and expected in
    // upper case in the file.
    downloaded.id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    downloaded.lastUpdated = parseISO8601("2026-12-16T03:15:11Z");
    downloaded.domainCount = 2;
    // Never downloaded: its lastUpdated is left out of the file instead of being written as null,
    // and it gets no entry under domainsBySource.
    auto fresh = source("https://other.example/list", false);
    fresh.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    state.sources = {downloaded, fresh};
    state.domainsBySource[downloaded.id.toString()] = {"a.example", "b.example"};
    {
        // Lives in its own block, so this store is gone before the file is read and opened by a
        // second one.
        JSONFileStore<BlockListState> store(file, {});
        EXPECT_EQ(store.cached(), BlockListState{}) << "the default has no sources and no hosts";
        store.save(state);
    }
    // An exact comparison of the text: keys in alphabetical order at each level, no spaces,
    // slashes not escaped. A change in any of these alters the file format.
    EXPECT_EQ(test::readText(file),
              R"({"domainsBySource":{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F":["a.example","b.example"]},)"
              R"("sources":[{"domainCount":2,"enabled":true,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("lastUpdated":"2026-12-16T03:15:11Z","name":"List","url":"https://lists.example/hosts"},)"
              R"({"domainCount":0,"enabled":false,"id":"00000000-0000-4000-8000-000000000001","name":"List",)"
              R"("url":"https://other.example/list"}]})");
    JSONFileStore<BlockListState> reloaded(file, {});
    // Rules out that the store fell back to its default while loading.
    EXPECT_FALSE(reloaded.recoveredFromCorruption());
    EXPECT_EQ(reloaded.cached(), state);
}

TEST(BlockListState, DamagedFileIsSetAsideAndTheDefaultUsed) {
    // In turn: an object where an array belongs, an id that is no UUID, a number for a boolean, a
    // number for a host, and text that is not JSON. Types are taken strictly, so 1 does not pass
    // for true.
    const std::vector<std::string> damaged = {
        R"({"sources":{}})",
        R"({"sources":[{"id":"not-a-uuid","name":"x","url":"https://x.example","enabled":true,"domainCount":0}],"domainsBySource":{}})",
        R"({"sources":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"x","url":"https://x.example","enabled":1,"domainCount":0}],"domainsBySource":{}})",
        R"({"sources":[],"domainsBySource":{"x":[1]}})",
        "not json",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        // A new folder for each text, so nothing set aside in one round can affect the next.
        test::ScratchFolder folder;
        const auto file = folder / std::string(kBlockListsFileName);
        test::writeText(file, text);
        JSONFileStore<BlockListState> store(file, {});
        EXPECT_TRUE(store.recoveredFromCorruption());
        // One bad field gives up the whole file; no part of it is kept.
        EXPECT_EQ(store.cached(), BlockListState{});
    }
}

TEST(BuiltInBlockLists, HaveTheirShapes) {
    // Labels are the parts between dots, so "a.b.example" has two dots and three labels.
    auto labels = [](std::string_view host) { return std::ranges::count(host, '.') + 1; };
    struct Case {
        std::string name;
        std::span<const std::string_view> hosts;
        size_t size;
        // Number of labels to number of hosts. The counts add up to size: 67 + 13 + 2 = 82 for the
        // trackers and 52 + 2 = 54 for the ads. Adding or removing a built-in host means updating
        // both.
        std::map<long, size_t> byLabels;
    };
    const std::vector<Case> cases = {
        {"trackers", builtInTrackerHosts(), 82, {{2, 67}, {3, 13}, {4, 2}}},
        {"ads", builtInAdHosts(), 54, {{2, 52}, {3, 2}}},
    };
    // Shared by both lists, so a host that appears in each of them also counts as listed twice.
    std::set<std::string_view> all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hosts.size(), c.size);
        std::map<long, size_t> byLabels;
        for (auto host : c.hosts) {
            EXPECT_TRUE(isBlockableHost(host)) << host;
            // The parser returns lower case, so an entry with a capital letter would come back
            // changed and fail.
            EXPECT_EQ(parseBlockList(host), std::vector<std::string>{std::string(host)}) << "lower case: " << host;
            EXPECT_TRUE(all.insert(host).second) << "listed twice: " << host;
            ++byLabels[labels(host)];
        }
        EXPECT_EQ(byLabels, c.byLabels);
    }
}

}  // namespace
}  // namespace quarn
