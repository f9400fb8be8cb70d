/*
 * Checks the file helpers against a real folder on disk. The fixture gives a test its own empty
 * folder, the test fills it, calls a helper and then looks at what the folder holds through
 * contents() and names(). Since contents() itself goes through readWholeFile, the write and move
 * tests lean on reading: when that breaks, they fail too. writeAtomically and createParentFolders
 * return something that is true on failure, so EXPECT_FALSE means success.
 */
#include "base/Files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace quarn::files {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep two test processes, or two tests of one process,
        // out of each other's folder.
        dir_ = fs::temp_directory_path() / ("quarn-files-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run never reaches TearDown, and process ids come round again, so an old folder
        // of the same name may still hold files that would spoil names().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a helper called next sees the bytes.
    void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    std::string contents(const fs::path& p) { return readWholeFile(p).bytes; }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // The iterator lists dot files too, so a leftover temporary file shows up here; its order
        // is unspecified, hence the sort below.
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

TEST_F(FilesTest, ReadTellsMissingFromUnreadableFromRead) {
    put(dir_ / "a.json", "{}");
    put(dir_ / "empty", "");
    fs::create_directory(dir_ / "folder");
    std::string big(200000, 'x');
    put(dir_ / "big", big);

    EXPECT_EQ(readWholeFile(dir_ / "a.json").status, ReadStatus::ok);
    EXPECT_EQ(readWholeFile(dir_ / "a.json").bytes, "{}");
    EXPECT_EQ(readWholeFile(dir_ / "empty").status, ReadStatus::ok);
    EXPECT_EQ(readWholeFile(dir_ / "big").bytes, big);
    EXPECT_EQ(readWholeFile(dir_ / "none").status, ReadStatus::missing);
    // A missing parent folder, and on the next line a regular file in the parent's place, count as
    // missing just like the file itself.
    EXPECT_EQ(readWholeFile(dir_ / "no-folder" / "a.json").status, ReadStatus::missing);
    EXPECT_EQ(readWholeFile(dir_ / "a.json" / "below-a-file").status, ReadStatus::missing);
    // Tests run as root, where permissions never block a read; a folder in
    // place of the file fails the read instead.
    auto unreadable = readWholeFile(dir_ / "folder");
    EXPECT_EQ(unreadable.status, ReadStatus::unreadable);
    EXPECT_TRUE(unreadable.error);
    // A FIFO would block the read until someone writes to it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(dir_ / "fifo").status, ReadStatus::unreadable);
}

TEST_F(FilesTest, ReadOverrideAnswersFirstWhileAlive) {
    put(dir_ / "a.json", "real");
    put(dir_ / "b.json", "real too");
    {
        ReadOverride override([&](const fs::path& path) -> std::optional<ReadResult> {
            // nullopt passes the path on to the real file, which is why b.json still reads as
            // "real too" below.
            if (path.filename() != "a.json") return std::nullopt;
            return ReadResult{ReadStatus::unreadable, {}, std::make_error_code(std::errc::io_error)};
        });
        EXPECT_EQ(readWholeFile(dir_ / "a.json").status, ReadStatus::unreadable);
        EXPECT_EQ(readWholeFile(dir_ / "a.json").error, std::errc::io_error);
        EXPECT_EQ(readWholeFile(dir_ / "b.json").bytes, "real too");
    }
    EXPECT_EQ(readWholeFile(dir_ / "a.json").bytes, "real");
}

// What killed saves leave: "." + target + ".tmp-" + eight letters or digits.
TEST_F(FilesTest, RemovesOnlyStaleTemporaryFilesOfTheGivenTargets) {
    const auto old = fs::file_time_type::clock::now() - kStaleTemporaryFileAge - std::chrono::seconds(1);
    struct Entry {
        const char* name;
        bool stale;  // last changed before the age
        bool removed;
    };
    const Entry entries[] = {
        {".a.json.tmp-abc12345", true, true},
        {".a.json.tmp-0000zzzz", true, true},
        {".a.json.tmp-fresh123", false, false},   // perhaps being written right now
        {".b.json.tmp-abc12345", true, false},    // another store's
        {".a.json.tmp-short", true, false},       // not a name the writer makes
        {".a.json.tmp-ABC12345", true, false},
        {".a.json.tmp-abc123456", true, false},
        {"a.json.tmp-abc12345", true, false},
        {"a.json", true, false},
    };
    for (const auto& e : entries) {
        put(dir_ / e.name, "x");
        // The time has to be set after put(), because writing the file makes it fresh again.
        if (e.stale) fs::last_write_time(dir_ / e.name, old);
    }
    // The name fits the pattern, with eight characters in dir12345, and the age is past, so being
    // a folder is the one thing that keeps it.
    fs::create_directory(dir_ / ".a.json.tmp-dir12345");
    fs::last_write_time(dir_ / ".a.json.tmp-dir12345", old);

    removeStaleTemporaryFiles(dir_, [](std::string_view target) { return target == "a.json"; });
    for (const auto& e : entries) EXPECT_EQ(fs::exists(dir_ / e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::is_directory(dir_ / ".a.json.tmp-dir12345"));

    // A missing folder is no error.
    removeStaleTemporaryFiles(dir_ / "missing", [](std::string_view) { return true; });
}

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    auto path = dir_ / "settings.json";
    EXPECT_FALSE(writeAtomically(path, "first, and longer"));
    // The second text is shorter than the first: writing its 6 bytes over the old 17 in place
    // would leave a tail that contents() shows.
    EXPECT_FALSE(writeAtomically(path, "second"));
    EXPECT_EQ(contents(path), "second");
    EXPECT_FALSE(writeAtomically(dir_ / "empty", ""));
    EXPECT_EQ(readWholeFile(dir_ / "empty").status, ReadStatus::ok);
    EXPECT_EQ(names(), (std::vector<std::string>{"empty", "settings.json"}));
}

TEST_F(FilesTest, FailedAtomicWriteLeavesEverythingAsItWas) {
    EXPECT_TRUE(writeAtomically(dir_ / "missing-folder" / "a.json", "x"));
    EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));

    fs::create_directory(dir_ / "taken");
    put(dir_ / "taken" / "inside", "kept");
    // A folder cannot be replaced by a file, so this write fails although its parent exists;
    // names() shows that no temporary file stays behind.
    EXPECT_TRUE(writeAtomically(dir_ / "taken", "x"));
    EXPECT_EQ(contents(dir_ / "taken" / "inside"), "kept");
    EXPECT_EQ(names(), (std::vector<std::string>{"taken"}));
}

TEST_F(FilesTest, CreatesMissingFolders) {
    EXPECT_FALSE(createParentFolders(dir_ / "a" / "b" / "c.json"));
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
    EXPECT_FALSE(createParentFolders(dir_ / "a" / "b" / "c.json"));  // existing is fine
    put(dir_ / "file", "");
    EXPECT_TRUE(createParentFolders(dir_ / "file" / "x" / "y.json"));
}

TEST_F(FilesTest, MoveAsideNeverOverwrites) {
    auto target = dir_ / "s.json.corrupt-100";
    put(dir_ / "s.json", "one");
    EXPECT_EQ(moveAsideWithoutOverwriting(dir_ / "s.json", target), target);

    put(dir_ / "s.json", "two");
    // The target is taken by now, so a number is appended and goes up until a name is free: -1
    // here, -2 for the third file.
    EXPECT_EQ(moveAsideWithoutOverwriting(dir_ / "s.json", target), fs::path(target.string() + "-1"));
    put(dir_ / "s.json", "three");
    EXPECT_EQ(moveAsideWithoutOverwriting(dir_ / "s.json", target), fs::path(target.string() + "-2"));

    EXPECT_EQ(contents(target), "one");
    EXPECT_EQ(contents(target.string() + "-1"), "two");
    EXPECT_EQ(contents(target.string() + "-2"), "three");
    EXPECT_FALSE(fs::exists(dir_ / "s.json"));

    EXPECT_EQ(moveAsideWithoutOverwriting(dir_ / "gone", dir_ / "x"), std::nullopt);
    EXPECT_FALSE(fs::exists(dir_ / "x"));
}

}  // namespace
}  // namespace quarn::files
