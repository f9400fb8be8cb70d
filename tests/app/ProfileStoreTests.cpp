/*
 * Checks on real files how the list of profiles is created, repaired, replaced when damaged, and
 * changed by updates and deletions. Most tests write raw JSON, construct a store, which loads and
 * settles the list at once, and then compare the file with what the store serves. Inode numbers
 * tell a rewritten file from an untouched one when the text is the same.
 */
#include "app/ProfileStore.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::readText;
using test::writeText;

// These ids consist of digits alone, so upper or lower case cannot change their text, which also
// serves as the folder name.
const char* const kAlice = "11111111-1111-1111-1111-111111111111";
const char* const kBob = "22222222-2222-2222-2222-222222222222";
const char* const kNobody = "99999999-9999-9999-9999-999999999999";

// The arguments are pasted in without escaping, so they must not contain quotes or backslashes.
std::string profileJSON(const char* id, const char* name) {
    return std::string(R"({"colorIndex":1,"createdAt":"2026-01-02T03:04:05Z","id":")") + id + R"(","name":")" + name +
           R"(","symbol":"person.crop.circle"})";
}

class ProfileStoreTest : public testing::Test {
protected:
    fs::path root() const { return scratch_ / "Profiles"; }
    fs::path file() const { return root() / "profiles.json"; }
    // Gives 0 if the file cannot be examined. The comparisons rely on a save putting a new file in
    // place of the old one, which changes the number even when the text stays equal.
    ino_t inode() const {
        struct stat info {};
        return ::stat(file().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Takes the inside of the JSON array: objects joined by commas, or an empty string for no
    // profiles.
    void writeList(const std::string& profiles, const char* defaultID) {
        writeText(file(), R"({"defaultID":")" + std::string(defaultID) + R"(","profiles":[)" + profiles + "]}");
    }
    // Parses the file afresh, so checks made through it see what was saved and not what the store
    // has cached.
    ProfileList stored() const { return ProfileList::fromJson(json::parse(readText(file()))); }

    test::ScratchFolder scratch_{"quarn-profiles"};
};

TEST_F(ProfileStoreTest, FirstLaunchWritesOnePersonalProfile) {
    // Leaves a second of slack, because a time stored in whole seconds can read back earlier than
    // it was taken: one made at 12.7 reads as 12, which is still later than 11.7.
    const auto before = system_clock::now() - seconds(1);
    ProfileStore store(root());
    ASSERT_TRUE(fs::is_regular_file(file()));

    ProfileList list = stored();
    ASSERT_EQ(list.profiles.size(), 1u);
    const Profile& personal = list.profiles[0];
    EXPECT_EQ(personal.name, "Personal");
    EXPECT_EQ(personal.colorIndex, 0);
    EXPECT_EQ(personal.symbol, "person.crop.circle");
    EXPECT_GE(personal.createdAt, before);
    EXPECT_EQ(list.defaultID, personal.id);
    EXPECT_EQ(store.defaultProfile().id, personal.id);
    // Looks at the raw text, since comparing parsed ids would hide a difference in how the id is
    // spelled.
    EXPECT_NE(readText(file()).find(R"("id":")" + personal.id.toString() + '"'), std::string::npos);
}

TEST_F(ProfileStoreTest, RepairsAreWritten) {
    struct Case {
        const char* label;
        std::string profiles;
        const char* defaultID;  // nullptr: the key is missing
        size_t expectedCount;
        const char* expectedDefault;  // nullptr: a fresh "Personal" profile
    };
    const Case cases[] = {
        {"empty list", "", kAlice, 1, nullptr},
        {"default names nobody", profileJSON(kAlice, "Alice") + "," + profileJSON(kBob, "Bob"), kNobody, 2, kAlice},
        {"no default key", profileJSON(kBob, "Bob"), nullptr, 1, kBob},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps one repaired file from becoming the input of the next.
        // The store's root is this folder itself, without a Profiles level.
        test::ScratchFolder scratch("quarn-profiles-repair");
        const fs::path path = scratch / "profiles.json";
        if (c.defaultID)
            writeText(path, R"({"defaultID":")" + std::string(c.defaultID) + R"(","profiles":[)" + c.profiles + "]}");
        else
            writeText(path, R"({"profiles":[)" + c.profiles + "]}");

        ProfileStore store(scratch.path());
        // Nothing but the constructor has run so far, so a match with the encoded cached list
        // means that the constructor saved the repair.
        EXPECT_EQ(readText(path), encodeForFileStore(store.store().cached())) << c.label;  // written at once
        ProfileList list = store.store().cached();
        ASSERT_EQ(list.profiles.size(), c.expectedCount) << c.label;
        if (c.expectedDefault) {
            // A default that is missing or names nobody falls to the first profile: Alice from the
            // list of Alice and Bob, Bob where he is alone.
            EXPECT_EQ(list.defaultID, *Uuid::parse(c.expectedDefault)) << c.label;
        } else {
            EXPECT_EQ(list.profiles[0].name, "Personal") << c.label;
            // The empty list still named Alice as its default; the new profile must not take over
            // that id.
            EXPECT_NE(list.profiles[0].id, *Uuid::parse(kAlice)) << c.label;
            EXPECT_EQ(list.defaultID, list.profiles[0].id) << c.label;
        }
        // A repaired list is not a damaged one: the file could be read, so it is not reported as
        // corrupt.
        EXPECT_FALSE(store.store().recoveredFromCorruption()) << c.label;
    }
}

TEST_F(ProfileStoreTest, ValidFileIsNotRewritten) {
    writeList(profileJSON(kAlice, "Alice") + "," + profileJSON(kBob, "Bob"), kBob);
    const std::string text = readText(file());
    const ino_t before = inode();

    ProfileStore store(root());
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(readText(file()), text);
    EXPECT_EQ(store.defaultProfile().name, "Bob");
    // 1767323045 is 2026-01-02T03:04:05Z, the time profileJSON writes, in seconds since 1970.
    EXPECT_EQ(store.store().cached().profiles[0].createdAt, Date(seconds(1767323045)));
}

TEST_F(ProfileStoreTest, DamagedFileIsSetAsideAndReplacedByAFreshList) {
    // A profile without "symbol": arrays are not completed from defaults.
    writeList(R"({"colorIndex":1,"createdAt":"2026-01-02T03:04:05Z","id":")" + std::string(kAlice) +
                  R"(","name":"Alice"})",
              kAlice);
    fs::create_directories(root() / kAlice);

    ProfileStore store(root());
    EXPECT_TRUE(store.store().recoveredFromCorruption());
    ProfileList list = stored();
    ASSERT_EQ(list.profiles.size(), 1u);
    EXPECT_EQ(list.profiles[0].name, "Personal");
    EXPECT_TRUE(fs::is_directory(root() / kAlice));  // the old profile's data stays
    int asideCount = 0;
    // Each match adds 1 to the count. The names are compared by prefix, so the test does not
    // depend on what follows it.
    for (const auto& name : scratch_.entries(root())) asideCount += name.starts_with("profiles.json.corrupt-");
    EXPECT_EQ(asideCount, 1);
}

TEST_F(ProfileStoreTest, DeletingAProfileRemovesItAndItsFolder) {
    // Bob is listed twice under one id, so deleting him has to take the list from three entries to
    // one.
    writeList(profileJSON(kAlice, "Alice") + "," + profileJSON(kBob, "Bob") + "," + profileJSON(kBob, "Bob again"),
              kAlice);
    ProfileStore store(root());
    const Uuid alice = *Uuid::parse(kAlice), bob = *Uuid::parse(kBob);
    EXPECT_EQ(store.folder(bob), root() / kBob);
    // The file lies one level down, so the folder has to be removed with everything in it, not
    // just as an empty directory.
    writeText(store.folder(bob) / "WebsiteData" / "cookies", "x");
    writeText(store.folder(alice) / "history", "x");

    EXPECT_FALSE(store.deleteProfile(alice));  // the default profile stays
    EXPECT_FALSE(store.deleteProfile(*Uuid::parse(kNobody)));
    // Both refusals above must leave the list as it was, duplicate included.
    EXPECT_EQ(stored().profiles.size(), 3u);
    EXPECT_TRUE(fs::exists(store.folder(alice)));

    EXPECT_TRUE(store.deleteProfile(bob));
    EXPECT_FALSE(fs::exists(store.folder(bob)));
    EXPECT_TRUE(fs::exists(store.folder(alice)));
    ProfileList list = stored();
    ASSERT_EQ(list.profiles.size(), 1u);  // every entry with that id is gone
    EXPECT_EQ(list.profiles[0].id, alice);
    EXPECT_EQ(store.store().cached(), list);

    // A profile that never had a folder is still deleted.
    Profile carol{.name = "Carol"};
    list.profiles.push_back(carol);
    // Saves through the underlying store, which adds Carol to the list without giving her a
    // folder.
    store.store().save(list);
    EXPECT_TRUE(store.deleteProfile(carol.id));
    EXPECT_EQ(stored().profiles.size(), 1u);
}

TEST_F(ProfileStoreTest, UpdateReplacesEveryFieldOfTheMatchingProfile) {
    writeList(profileJSON(kAlice, "Alice") + "," + profileJSON(kBob, "Bob"), kAlice);
    ProfileStore store(root());

    // Keeps Bob's id and changes his other four fields, so a field that update() failed to copy
    // would show. The time is in whole seconds and so survives being stored.
    Profile renamed{.id = *Uuid::parse(kBob), .name = "Robert", .colorIndex = 4, .symbol = "star",
                    .createdAt = Date(seconds(1000))};
    store.update(renamed);
    EXPECT_EQ(stored().profiles[1], renamed);
    EXPECT_EQ(stored().profiles[0].name, "Alice");

    // Unknown id: the same list is written again.
    const std::string text = readText(file());
    const ino_t before = inode();
    store.update(Profile{.id = *Uuid::parse(kNobody), .name = "Nobody"});
    // A new inode with equal text shows that the save did happen. The text to compare was read
    // after the first update, when the store had already written the file in its own format.
    EXPECT_NE(inode(), before);
    EXPECT_EQ(readText(file()), text);
}

}  // namespace
}  // namespace quarn
