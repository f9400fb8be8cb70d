/*
 * Covers how a trail is turned into JSON and back, and how FlowStore keeps it on disk. The codec
 * tests fix the exact text and which inputs are refused. The store tests edit through change(),
 * which readers see at once while the file may follow later, so waitUntilWritten() or the store's
 * destruction has to come before a look at the file. A file that cannot be read is set aside under
 * a new name and the store starts empty. Expected trails use whole seconds, because the file keeps
 * no fractions.
 */
#include "flow/FlowStore.hpp"

#include "app/ProfileContext.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/TestProfiles.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono;
using test::readText;
using test::ScratchFolder;
using test::writeText;

const Uuid kTab1 = *Uuid::parse("11111111-1111-4111-8111-111111111111");
const Uuid kTab2 = *Uuid::parse("22222222-2222-4222-8222-222222222222");
// Parsed from lower case but written in capitals: the letters in the node ids make that visible,
// which the digits of the tab ids cannot.
const Uuid kNode1 = *Uuid::parse("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
const Uuid kNode2 = *Uuid::parse("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");

const Date kVisit = Date(seconds(1'797'390'911));  // 2026-12-16T03:15:11Z

// The same encoding the store writes, so a file's text can be compared with it directly.
std::string encode(const FlowTrail& trail) {
    return encodeForFileStore(trail);
}

// ---------------------------------------------------------------------------
// The file's form
// ---------------------------------------------------------------------------

TEST(FlowTrailCodec, WritesTheFileForm) {
    // Both lists are written even when empty.
    EXPECT_EQ(encode(FlowTrail{}), R"({"cursor":[],"nodes":[]})");

    FlowTrail trail;
    // Shows what happens to absent values: parentID and tabID are left out of the text, while the
    // empty title is still written. The extra 750 ms are cut off, not rounded: 11.75 seconds is
    // written as 11, not 12.
    trail.nodes.push_back(FlowNode{.id = kNode1,
                                   .url = "https://example.com/a/b",
                                   .title = "",
                                   .parentID = std::nullopt,
                                   .tabID = std::nullopt,
                                   .kind = FlowNode::Kind::document,
                                   .visitedAt = kVisit + milliseconds(750),
                                   .visits = 3});
    // Has both optional ids set, so they appear in the text, in alphabetical order among the other
    // keys.
    trail.nodes.push_back(FlowNode{.id = kNode2,
                                   .url = "zododezozod://results?q=a",
                                   .title = "a",
                                   .parentID = kNode1,
                                   .tabID = kTab1,
                                   .kind = FlowNode::Kind::search,
                                   .visitedAt = kVisit,
                                   .visits = 1});
    // The map from tab to node is written as one flat list, tab id then node id, not as an object.
    // A list of odd length is therefore refused on reading.
    trail.cursor = {{kTab1, kNode2}, {kTab2, kNode1}};
    EXPECT_EQ(encode(trail),
              R"({"cursor":["11111111-1111-4111-8111-111111111111","BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB",)"
              R"("22222222-2222-4222-8222-222222222222","AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA"],"nodes":[)"
              R"({"id":"AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA","kind":"document","title":"","url":"https://example.com/a/b",)"
              R"("visitedAt":"2026-12-16T03:15:11Z","visits":3},)"
              R"({"id":"BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB","kind":"search",)"
              R"("parentID":"AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA","tabID":"11111111-1111-4111-8111-111111111111",)"
              R"("title":"a","url":"zododezozod://results?q=a","visitedAt":"2026-12-16T03:15:11Z","visits":1}]})");

    // Read back: equal but for the fraction of a second.
    const auto read = decodeJson<FlowTrail>(json::parse(encode(trail)), DateStyle::iso8601);
    auto expected = trail;
    expected.nodes[0].visitedAt = kVisit;
    EXPECT_EQ(read, expected);
}

TEST(FlowTrailCodec, ReaderTable) {
    // Left without its closing brace so that a row can add more fields before closing it. It ends
    // in the digit of visits, which the fractional row cuts off and replaces with 1.5.
    const std::string node =
        R"({"id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","kind":"page","title":"T","url":"https://example.com/",)"
        R"("visitedAt":"2026-12-16T03:15:11Z","visits":2)";
    // The "only cursor" row loads this with no nodes at all, so a cursor may name a node that the
    // file does not hold.
    const std::string cursor = R"(["11111111-1111-4111-8111-111111111111","AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA"])";
    const struct {
        const char* name;
        std::string text;
        bool loads;
        // The refused rows rely on these zeros: one bad field gives an empty trail, not the part
        // that could be read.
        size_t nodes = 0;
        size_t cursorEntries = 0;
    } rows[] = {
        {"whole", R"({"cursor":)" + cursor + R"(,"nodes":[)" + node + "}]}", true, 1, 1},
        {"only nodes", R"({"nodes":[)" + node + "}]}", true, 1, 0},
        {"only cursor", R"({"cursor":)" + cursor + "}", true, 0, 1},
        {"nothing", "{}", true},
        {"unknown keys", R"({"version":3,"nodes":[)" + node + R"(,"colour":"red"}]})", true, 1},
        {"escaped slashes", R"({"nodes":[{"id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","kind":"page","title":"",)"
                            R"("url":"https:\/\/example.com\/","visitedAt":"2026-12-16T03:15:11Z","visits":2}]})",
         true, 1},
        {"a parent and a tab", R"({"nodes":[)" + node + R"(,"parentID":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaab",)" +
                                   R"("tabID":"11111111-1111-4111-8111-111111111111"}]})",
         true, 1},
        {"a kind no one knows", R"({"nodes":[{"id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","kind":"video",)"
                                R"("title":"","url":"https://example.com/","visitedAt":"2026-12-16T03:15:11Z",)"
                                R"("visits":1}]})",
         false},
        {"no visits", R"({"nodes":[{"id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","kind":"page","title":"",)"
                      R"("url":"https://example.com/","visitedAt":"2026-12-16T03:15:11Z"}]})",
         false},
        {"fractional visits", R"({"nodes":[)" + node.substr(0, node.size() - 1) + "1.5}]}", false},
        {"no title", R"({"nodes":[{"id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","kind":"page",)"
                     R"("url":"https://example.com/","visitedAt":"2026-12-16T03:15:11Z","visits":1}]})",
         false},
        {"a date with a fraction", R"({"nodes":[{"id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","kind":"page",)"
                                   R"("title":"","url":"https://example.com/","visitedAt":"2026-12-16T03:15:11.5Z",)"
                                   R"("visits":1}]})",
         false},
        {"an odd cursor", R"({"cursor":["11111111-1111-4111-8111-111111111111"]})", false},
        {"a bad id in the cursor", R"({"cursor":["11111111-1111-4111-8111-111111111111","not-a-uuid"]})", false},
        {"a bad node id", R"({"nodes":[{"id":"aaaaaaaa-aaaa-4aaa-8aaa","kind":"page","title":"",)"
                          R"("url":"https://example.com/","visitedAt":"2026-12-16T03:15:11Z","visits":1}]})",
         false},
        {"a cursor object", R"({"cursor":{"11111111-1111-4111-8111-111111111111":"x"}})", false},
        {"an array", "[]", false},
        {"not JSON", "{\"nodes\":[", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so the exact list of entries can be checked without leftovers
        // from earlier rows.
        ScratchFolder folder("quarn-flow");
        const auto file = folder / "flow.json";
        writeText(file, row.text);
        FlowStore store(file);
        const auto trail = store.trail();
        // Set for just the rows that must not load; a file holding only {} is valid and counts as
        // no corruption.
        EXPECT_EQ(store.store.recoveredFromCorruption(), !row.loads);
        EXPECT_EQ(trail.nodes.size(), row.nodes);
        EXPECT_EQ(trail.cursor.size(), row.cursorEntries);
        if (row.loads) {
            EXPECT_EQ(folder.entries(), std::vector<std::string>{"flow.json"});
        } else {
            // Set aside, never deleted; nothing written in its place.
            const auto entries = folder.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_TRUE(entries[0].starts_with("flow.json.corrupt-")) << entries[0];
            EXPECT_EQ(readText(folder / entries[0]), row.text);
        }
        if (row.nodes) {
            EXPECT_EQ(trail.nodes[0].url, "https://example.com/");
            EXPECT_EQ(trail.nodes[0].id, kNode1) << "ids are read in any case";
        }
    }
}

// ---------------------------------------------------------------------------
// The store
// ---------------------------------------------------------------------------

TEST(FlowStore, AChangeIsSavedOnlyWhenItChangesSomething) {
    ScratchFolder folder("quarn-flow");
    const auto file = folder / "profile" / "flow.json";
    FlowStore store(file);

    // A new store has no cursor for the tab and no node to retitle, so both edits leave the trail
    // as it was and change() returns false.
    EXPECT_FALSE(store.change([](FlowTrail& trail) { trail.dropCursor(kTab1); }));
    EXPECT_FALSE(store.change([](FlowTrail& trail) { trail.updateTitle("T", kTab1); }));
    // Waiting first gives a write queued by mistake time to land, so the check for a missing file
    // means something.
    store.waitUntilWritten();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing changed, nothing written";

    EXPECT_TRUE(store.change([](FlowTrail& trail) {
        // kVisit has no fraction of a second; with one, the trail read back from the file would
        // differ from the one in memory.
        trail.recordVisit("https://example.com/", "Example", kTab1, FlowTransition::typed(), kVisit);
    }));
    EXPECT_EQ(store.trail().nodes.size(), 1u) << "readers see the change at once";
    store.waitUntilWritten();
    EXPECT_EQ(decodeJson<FlowTrail>(json::parse(readText(file)), DateStyle::iso8601), store.trail());
}

TEST(FlowStore, TheNewestValueReachesTheFileAndDestructionWritesWhatWaits) {
    ScratchFolder folder("quarn-flow");
    const auto file = folder / "flow.json";
    FlowTrail last;
    {
        FlowStore store(file);
        // No wait between the fifty changes, so writes may still be pending when the block ends,
        // and the destructor has to finish them with the newest value. The trail is taken out
        // before that, as the store is gone when the file is checked.
        for (int i = 0; i < 50; ++i)
            store.change([&](FlowTrail& trail) {
                trail.recordVisit("https://example.com/" + std::to_string(i), "", kTab1, FlowTransition::link(),
                                  kVisit + seconds(i));
            });
        last = store.trail();
    }
    EXPECT_EQ(readText(file), encode(last));
    FlowStore reopened(file);
    EXPECT_EQ(reopened.trail(), last);
}

TEST(FlowStore, ProfileContextsKeepFlowInTheProfileFolderOrInMemory) {
    // Declared first, so it is destroyed after the profiles that were set up with it.
    test::ManualScheduler scheduler;
    test::TestProfiles profiles(scheduler);
    const auto file = profiles.folder / "profile" / "flow.json";
    EXPECT_EQ(profiles.persistent->flow->store.url(), file);

    auto privateContext = profiles.makePrivate();
    // No url means memory only: changes and waiting work as usual, but nothing reaches the disk.
    EXPECT_FALSE(privateContext->flow->store.url());
    privateContext->flow->change([](FlowTrail& trail) {
        trail.recordVisit("https://example.com/", "", kTab1, FlowTransition::typed(), kVisit);
    });
    privateContext->flow->waitUntilWritten();
    EXPECT_EQ(privateContext->flow->trail().nodes.size(), 1u);
    EXPECT_TRUE(profiles.persistent->flow->trail().nodes.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(FlowStore, ALoopingFileLoadsAndEveryOperationEnds) {
    ScratchFolder folder("quarn-flow");
    const auto file = folder / "flow.json";
    // A node that is its own parent, and two nodes that are each other's.
    writeText(file,
              R"({"cursor":["11111111-1111-4111-8111-111111111111","BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB"],"nodes":[)"
              R"({"id":"AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA","parentID":"AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA",)"
              R"("kind":"page","title":"","url":"https://a.example/","visitedAt":"2026-12-16T03:15:11Z","visits":1},)"
              R"({"id":"BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB","parentID":"CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC",)"
              R"("kind":"page","title":"","url":"https://b.example/","visitedAt":"2026-12-16T03:15:11Z","visits":1},)"
              R"({"id":"CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC","parentID":"BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB",)"
              R"("kind":"page","title":"","url":"https://c.example/","visitedAt":"2026-12-16T03:15:11Z","visits":1}]})");
    FlowStore store(file);
    ASSERT_EQ(store.trail().nodes.size(), 3u);
    EXPECT_TRUE(store.trail().makeJourneys().empty()) << "a loop has no root";
    // A node counts once even when the loop leads back to it: the first is its own only child,
    // giving 1, and b and c are each other's, giving 2.
    EXPECT_EQ(store.trail().subtree(kNode1).size(), 1u);
    EXPECT_EQ(store.trail().subtree(kNode2).size(), 2u);

    // Forward and back in the loop, then a new page and its pruning.
    store.change([](FlowTrail& trail) {
        // The tab's cursor starts on b, whose parent and child are both c, so the first two visits
        // go to c and back without leaving a second c node. The third address matches no node, so
        // it gets a new one below b.
        trail.recordVisit("https://c.example/", "", kTab1, FlowTransition::revisit(), kVisit + seconds(1));
        trail.recordVisit("https://b.example/", "", kTab1, FlowTransition::revisit(), kVisit + seconds(2));
        trail.recordVisit("https://new.example/", "", kTab1, FlowTransition::revisit(), kVisit + seconds(3));
        trail.pruneTrail();
        trail.removeJourney(kNode1);
        trail.removeURL("https://b.example/");
    });
    const auto after = store.trail();
    EXPECT_FALSE(after.node(kNode1));
    EXPECT_FALSE(after.node(kNode2));
    ASSERT_EQ(after.nodes.size(), 2u);  // c and the new page under it
    // With b removed, the new page hangs from c, which was b's parent, so its parentID still names
    // a node in the trail.
    EXPECT_EQ(after.nodes[1].parentID, after.nodes[0].id);
}

}  // namespace
}  // namespace quarn
