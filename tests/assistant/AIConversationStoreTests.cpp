/*
 * Exercises the AI conversation history through both of its views: the list held in memory, read
 * with store().cached(), and the JSON file behind it. The fixture gives each test a scratch folder
 * and a scheduler whose queue no test here runs. A test changes the history with append, remove or
 * a direct save, then reads the file back through a second store. A change may still be queued for
 * writing when the call returns, so flush() or the store's destruction has to come before the file
 * is looked at.
 */
#include "assistant/AIConversationStore.hpp"

#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using test::readText;
using test::ScratchFolder;
using test::writeText;

// The id stays as a new entry gets it. Tests that compare whole entries therefore keep the object
// they appended instead of calling entry(n) a second time.
AIConversationEntry entry(int n) {
    AIConversationEntry e;
    // Entries lie one second apart, so a higher n is newer. For n = 0 this is
    // 2027-01-15T08:00:00Z, the date the file form test expects.
    e.date = Date(std::chrono::seconds(1'800'000'000 + n));
    e.pageTitle = "Page " + std::to_string(n);
    e.pageHost = "example.com";
    e.action = "Summarize";
    e.answer = "Answer " + std::to_string(n);
    e.providerName = "Local";
    e.wasLocal = true;
    return e;
}

// Entries n-1 … 0: the newest (highest number) first.
std::vector<AIConversationEntry> history(int count) {
    std::vector<AIConversationEntry> entries;
    // Counting down puts the newest in front, as append does: history(3) gives Page 2, Page 1,
    // Page 0.
    for (int n = count - 1; n >= 0; --n) entries.push_back(entry(n));
    return entries;
}

class AIConversationStoreTest : public ::testing::Test {
protected:
    test::ManualScheduler scheduler_;
    ScratchFolder folder_;
    // Built from folder_, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    std::filesystem::path file_ = folder_ / "intelligence-history.json";

    // What a new store reads from the file.
    std::vector<AIConversationEntry> reread() { return AIConversationStore(file_, scheduler_).store().cached(); }
};

TEST_F(AIConversationStoreTest, EntryFileFormHasSortedKeysAndWholeSeconds) {
    AIConversationEntry e = entry(0);
    // Parsed from lower-case text but expected in upper case in the file, which pins the spelling
    // that is written.
    e.id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The file keeps whole seconds, so these 750 ms are lost on writing. The entry read back is
    // then not equal to e as a whole, which is why its date and id are checked one by one.
    e.date += std::chrono::milliseconds(750);
    e.question = "Why?";
    AIConversationStore store(file_, scheduler_);
    store.append(e);
    store.flush();
    EXPECT_EQ(readText(file_),
              R"([{"action":"Summarize","answer":"Answer 0","date":"2027-01-15T08:00:00Z",)"
              R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","pageHost":"example.com","pageTitle":"Page 0",)"
              R"("providerName":"Local","question":"Why?","wasLocal":true}])");
    auto read = reread();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].date, Date(std::chrono::seconds(1'800'000'000)));
    EXPECT_EQ(read[0].id, e.id);
}

TEST_F(AIConversationStoreTest, AppendKeepsThe200Newest) {
    AIConversationStore store(file_, scheduler_);
    // Saving the full list directly fills the history to its limit in one step, so the single
    // append below is what pushes it over.
    store.store().save(history(200));
    auto added = entry(200);
    store.append(added);
    auto entries = store.store().cached();
    store.flush();
    // 201 entries were there for a moment; Page 0, the oldest, falls off and Page 200 down to Page
    // 1 remain.
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries.front(), added);
    EXPECT_EQ(entries[1].pageTitle, "Page 199");
    EXPECT_EQ(entries.back().pageTitle, "Page 1");
    EXPECT_EQ(reread(), entries);
}

TEST_F(AIConversationStoreTest, LongerFileIsReadWholeAndCutOnTheNextAppend) {
    // The file has to be in place before the store is made, since this test is about what loading
    // does with it.
    writeText(file_, encodeForFileStore(history(250)));
    AIConversationStore store(file_, scheduler_);
    // Loading does not apply the limit of 200; only the append below cuts the list. That leaves
    // Page 250 down to Page 51, so 51 entries go at once.
    EXPECT_EQ(store.store().cached().size(), 250u);
    auto added = entry(250);
    store.append(added);
    store.flush();
    auto entries = reread();
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries[0], added);
    EXPECT_EQ(entries[1].pageTitle, "Page 249");
    EXPECT_EQ(entries.back().pageTitle, "Page 51");
}

TEST_F(AIConversationStoreTest, RemoveKeepsTheOrderAndRewritesEvenWhenNothingMatches) {
    AIConversationStore store(file_, scheduler_);
    auto entries = history(3);
    store.store().save(entries);
    store.remove(entries[1].id);
    store.flush();
    EXPECT_EQ(reread(), (std::vector{entries[0], entries[2]}));

    // With the file gone, its return after a remove that matches nothing proves that the list is
    // written again even when it did not change.
    std::filesystem::remove(file_);
    store.remove(Uuid::random());
    store.flush();
    EXPECT_EQ(reread(), (std::vector{entries[0], entries[2]}));
}

TEST_F(AIConversationStoreTest, ClearingWritesAnEmptyArray) {
    AIConversationStore store(file_, scheduler_);
    store.append(entry(0));
    // Clearing right after an append whose write may still be queued: the file
    // ends up empty, never with the older list written over the clearing.
    store.store().save({});
    store.flush();
    // An empty history is a file with an empty array, not a missing file.
    EXPECT_EQ(readText(file_), "[]");
}

TEST_F(AIConversationStoreTest, ChangesAreSeenAtOnceAndWrittenInOrder) {
    AIConversationStore store(file_, scheduler_);
    // A plain model of the expected history, newest first, changed in step with the store.
    std::vector<AIConversationEntry> added;
    for (int n = 0; n < 260; ++n) {
        added.insert(added.begin(), entry(n));
        store.append(added.front());
        // A read right after the append sees it, whether or not it is written yet.
        ASSERT_EQ(store.store().cached().front(), added.front()) << n;
        // At n = 100 the front is Page 100, so index 3 is Page 97. Removing it midway checks that
        // a removal keeps its place among the queued appends.
        if (n == 100) {
            store.remove(added[3].id);
            added.erase(added.begin() + 3);
        }
    }
    // The model holds 259 entries here, 260 added less one removed. Cutting its tail leaves Page
    // 259 down to Page 59 without Page 97, which is 200.
    added.resize(AIConversationStore::kMaxEntries);
    EXPECT_EQ(store.store().cached(), added);
    store.flush();
    EXPECT_EQ(reread(), added);
    EXPECT_EQ(scheduler_.pendingCount(), 0u);  // writing reports nothing back
}

TEST_F(AIConversationStoreTest, DestroyingTheStoreWritesWhatIsStillQueued) {
    std::vector<AIConversationEntry> expected;
    {
        // The inner block ends the store's life without a flush, so the file can only be complete
        // if destruction finishes the queued writes.
        AIConversationStore store(file_, scheduler_);
        for (int n = 0; n < 20; ++n) {
            expected.insert(expected.begin(), entry(n));
            store.append(expected.front());
        }
    }
    EXPECT_EQ(reread(), expected);
    // Nothing is left beside the file.
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"intelligence-history.json"});
}

TEST_F(AIConversationStoreTest, WithoutAFileEverythingStaysInMemory) {
    AIConversationStore store(std::nullopt, scheduler_);
    const auto only = entry(0);
    store.append(only);
    // Flushing has to return normally even when there is no file to write to.
    store.flush();
    EXPECT_EQ(store.store().cached(), std::vector{only});
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(AIConversationStoreTest, DamagedFileIsSetAsideAndTheHistoryStartsEmpty) {
    // Valid JSON whose second entry lacks a required key. One such entry makes the whole list
    // count as damaged; the intact first entry is not kept either.
    Json lacking = json::parse(encodeForFileStore(history(2)));
    lacking[1].erase("providerName");
    for (const std::string& damaged : {std::string("[{"), json::write(lacking)}) {
        // A folder for each kind of damage, so that exactly one file, the one set aside, is
        // expected in it.
        ScratchFolder folder;
        auto file = folder / "intelligence-history.json";
        writeText(file, damaged);
        AIConversationStore store(file, scheduler_);
        EXPECT_TRUE(store.store().cached().empty());
        EXPECT_TRUE(store.store().recoveredFromCorruption());
        auto names = folder.entries();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("intelligence-history.json.corrupt-")) << names[0];
        // The text set aside is the damaged one unchanged, so nothing of the user's data is lost
        // by starting empty.
        EXPECT_EQ(readText(folder / names[0]), damaged);
    }
}

}  // namespace
}  // namespace quarn
