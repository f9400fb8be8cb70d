/*
 * Runs a settings store against real files in a scratch folder and checks what is loaded and what
 * is left on disk. A test that needs a file writes it before constructing SettingsStore, because
 * the store takes up whatever it finds at that path. The outcome depends on the file: a missing
 * one gives defaults, one with an older schemaVersion is converted and written back, a current or
 * newer one is only read, and one that cannot be decoded is renamed. Checks look at cached() first
 * and then at the bytes, names or inode in the folder.
 */
#include "app/SettingsStore.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// gtest builds a new fixture for each test, so folder_ starts empty every time and no test sees
// another's settings.json.
class SettingsStoreTest : public testing::Test {
protected:
    fs::path file() const { return folder_ / "settings.json"; }

    // Atomic writes replace the file, so a new inode means it was written.
    ino_t inode() const {
        // The struct keyword is needed because stat also names the function. A failed call gives
        // 0; the callers take their first inode while the file exists, so a file that vanished
        // later would compare as different.
        struct stat info {};
        return ::stat(file().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    test::ScratchFolder folder_{"quarn-settings"};
};

TEST_F(SettingsStoreTest, MissingFileGivesTheDefaultsAndWritesNothing) {
    SettingsStore store(file());
    EXPECT_EQ(store.store().cached(), AppSettings{});
    EXPECT_FALSE(store.store().recoveredFromCorruption());
    // Loading defaults must not create settings.json; only a save or a migration puts a file
    // there.
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(SettingsStoreTest, SavedDefaultsReopenUnchangedAndAreNotRewritten) {
    {
        // The inner scope ends the first store, so the reopened one has to get its values from
        // disk.
        SettingsStore store(file());
        store.store().save(AppSettings{});
    }
    const std::string written = readText(file());
    EXPECT_EQ(written, encodeForFileStore(AppSettings{}));
    // An unset provider id is left out of the text altogether, not written as null.
    EXPECT_EQ(written.find("aiActiveProviderID"), std::string::npos);

    const ino_t before = inode();
    SettingsStore reopened(file());
    EXPECT_EQ(reopened.store().cached(), AppSettings{});
    // The inode shows a rewrite even when the new bytes equal the old ones, which comparing the
    // text alone would miss.
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(readText(file()), written);
}

TEST_F(SettingsStoreTest, OlderFilesAreMigratedAndWrittenBackOnce) {
    // Each row holds an old file and the values it must have after loading.
    struct Case {
        const char* text;
        std::vector<std::string> hosts;
        const char* engine;
        AmbientTheme ambient;
    };
    const Case cases[] = {
        {R"({"schemaVersion":1,"blockerDisabledHosts":["WWW.Example.com","example.com","b.org"]})",
         {"b.org", "example.com"}, "zododezozod", AmbientTheme::aurora},
        {R"({"schemaVersion":1,"searchEngineID":"duckduckgo","startPage":{"background":"plain"}})",
         {}, "zododezozod", AmbientTheme::minimal},
        {R"({"schemaVersion":2,"searchEngineID":"duckduckgo","blockerDisabledHosts":["WWW.A.org"],)"
         R"("startPage":{"background":"dusk","ambient":"cosmos"}})",
         {"WWW.A.org"}, "zododezozod", AmbientTheme::liquid},
        {R"({"schemaVersion":3,"searchEngineID":"duckduckgo","startPage":{"background":"forest","showGreeting":false}})",
         {}, "duckduckgo", AmbientTheme::liquid},
        {R"({"schemaVersion":3,"startPage":{"background":"graphite"}})", {}, "zododezozod", AmbientTheme::obsidian},
    };
    for (const auto& c : cases) {
        // Every row reuses the same path, so the old text must be written again before the next
        // store opens it.
        writeText(file(), c.text);
        SettingsStore store(file());
        AppSettings settings = store.store().cached();
        EXPECT_EQ(settings.schemaVersion, 4) << c.text;
        EXPECT_EQ(settings.blockerDisabledHosts, c.hosts) << c.text;
        EXPECT_EQ(settings.searchEngineID, c.engine) << c.text;
        EXPECT_EQ(settings.startPage.ambient, c.ambient) << c.text;
        EXPECT_FALSE(store.store().recoveredFromCorruption());
        // The migrated record is on disk at once.
        EXPECT_EQ(readText(file()), encodeForFileStore(settings)) << c.text;
    }

    // Keys the old file had are kept; the rest are defaults.
    writeText(file(), R"({"schemaVersion":3,"homepage":"https://home.example","startPage":{"showGreeting":false}})");
    // With no background in the file there is nothing to derive an ambient theme from, so the
    // whole record can be compared with defaults plus the two stored keys.
    AppSettings expected;
    expected.homepage = "https://home.example";
    expected.startPage.showGreeting = false;
    // The temporary store lives until the end of this statement, so cached() is still valid while
    // it is compared.
    EXPECT_EQ(SettingsStore(file()).store().cached(), expected);
}

TEST_F(SettingsStoreTest, CurrentFileWithMissingKeysLoadsWithDefaultsAndIsNotRewritten) {
    // At version 4 no conversion step runs: the mixed-case host stays as it is, and graphite does
    // not turn the ambient theme into obsidian as it does for a version 3 file.
    const std::string text =
        R"({"schemaVersion":4,"searchEngineID":"duckduckgo","blockerDisabledHosts":["WWW.A.org"],)"
        R"("startPage":{"background":"graphite"}})";
    writeText(file(), text);
    const ino_t before = inode();

    SettingsStore store(file());
    AppSettings expected;
    expected.searchEngineID = "duckduckgo";
    expected.blockerDisabledHosts = {"WWW.A.org"};
    expected.startPage.background = StartPageBackground::graphite;  // ambient keeps its default
    EXPECT_EQ(store.store().cached(), expected);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(readText(file()), text);
}

TEST_F(SettingsStoreTest, NewerFileKeepsItsVersionAndIsNotRewritten) {
    writeText(file(), R"({"schemaVersion":5,"searchEngineID":"duckduckgo"})");
    const ino_t before = inode();
    SettingsStore store(file());
    // 5 is above the 4 that migration ends at. It is not lowered, and the keys that are known are
    // still read.
    EXPECT_EQ(store.store().cached().schemaVersion, 5);
    EXPECT_EQ(store.store().cached().searchEngineID, "duckduckgo");
    EXPECT_EQ(inode(), before);
}

TEST_F(SettingsStoreTest, DamagedFilesAreSetAsideAndRaiseTheRecoveryFlag) {
    // One value that cannot be decoded condemns the whole file, unlike a missing key, which just
    // gets its default. Old versions are held to this too: "neon" fails in a version 2 file, where
    // "cosmos" is accepted. An empty file also counts as damaged, not as missing.
    const char* damaged[] = {
        R"({"schemaVersion":4,"appearance":"sepia"})",
        R"({"schemaVersion":2,"startPage":{"ambient":"neon"}})",
        R"({"schemaVersion":"4"})",
        R"({"schemaVersion":4,"shortcutOverrides":{"reload":{"key":"r"}}})",
        R"([1,2])",
        "not json",
        "",
    };
    for (const char* text : damaged) {
        // Each round gets its own folder, so entries() counts only what this one store left
        // behind.
        test::ScratchFolder folder("quarn-settings-damaged");
        const fs::path path = folder / "settings.json";
        writeText(path, text);

        SettingsStore store(path);
        EXPECT_TRUE(store.store().recoveredFromCorruption()) << text;
        EXPECT_EQ(store.store().cached(), AppSettings{}) << text;

        auto entries = folder.entries();
        ASSERT_EQ(entries.size(), 1u) << text;  // set aside, nothing written in its place
        EXPECT_TRUE(entries[0].starts_with("settings.json.corrupt-")) << entries[0];
        // The renamed file keeps its exact bytes, so the old settings can still be recovered by
        // hand.
        EXPECT_EQ(readText(folder / entries[0]), text);
    }
}

TEST_F(SettingsStoreTest, InMemoryStoreStartsWithTheDefaults) {
    // Without a path the store works from memory alone: save() changes what cached() returns and
    // nothing else.
    SettingsStore store(std::nullopt);
    EXPECT_EQ(store.store().cached(), AppSettings{});
    AppSettings changed;
    changed.homepage = "x";
    store.store().save(changed);
    EXPECT_EQ(store.store().cached(), changed);
    EXPECT_TRUE(folder_.entries().empty());
}

}  // namespace
}  // namespace quarn
