/*
 * Checks a small key-value store kept as one JSON file, with launch overrides laid over it. A read
 * looks at the override first, then at the stored value, and the reader settings fall back to 18
 * and "auto" when neither is usable. A set or remove updates the file at once and signals the key
 * if its visible value changed. A file that cannot be decoded is moved aside, whereas one that
 * cannot be read is left untouched.
 */
#include "app/UserDefaults.hpp"
#include "support/ScratchFolder.hpp"
#include "support/base/FailingReads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quarn;
using quarn::test::ScratchFolder;

TEST(UserDefaults, StoresValuesInTheFileAndReadsThemBack) {
    ScratchFolder folder;
    // The scratch folder is still empty, so the first write also has to create the quarn-browser
    // folder.
    const auto file = UserDefaults::fileIn(folder.path());
    EXPECT_EQ(file, folder.path() / "quarn-browser" / "defaults.json");
    {
        UserDefaults defaults(file);
        // These are fallbacks for absent keys; reading them stores nothing.
        EXPECT_EQ(defaults.readerFontSize(), 18);
        EXPECT_EQ(defaults.readerTheme(), "auto");
        defaults.setReaderFontSize(21);
        defaults.setReaderTheme("paper");
        defaults.setBool("flag", true);
    }
    // Keys are written in sorted order without blanks, and the size is stored as a double, hence
    // 21.0.
    EXPECT_EQ(test::readText(file), R"({"flag":true,"readerFontSize":21.0,"readerTheme":"paper"})");
    UserDefaults again(file);
    EXPECT_EQ(again.readerFontSize(), 21);
    EXPECT_EQ(again.readerTheme(), "paper");
    EXPECT_EQ(again.boolValue("flag"), true);
    // A value of another kind reads as absent, and so does null.
    test::writeText(folder / "null.json", R"({"readerTheme":null})");
    EXPECT_EQ(UserDefaults(folder / "null.json").readerTheme(), "auto");
    // The typed getters do not convert stored values: "paper" is no number and true is no string.
    EXPECT_EQ(again.doubleValue("readerTheme"), std::nullopt);
    EXPECT_EQ(again.stringValue("flag"), std::nullopt);
    again.remove("flag");
    EXPECT_EQ(again.boolValue("flag"), std::nullopt);
    EXPECT_EQ(test::readText(file), R"({"readerFontSize":21.0,"readerTheme":"paper"})");
}

TEST(UserDefaults, ReaderFontSizeIsLimitedWhenRead) {
    ScratchFolder folder;
    const auto file = folder / "defaults.json";
    // The stored column is raw JSON text. Sizes are held between 13 and 30, so 40 reads as 30 and
    // 12 as 13, while 17.5 passes unrounded. A value of the wrong kind is not clamped but falls
    // back to 18.
    const struct {
        const char* stored;
        double read;
    } cases[] = {
        {"40", 30}, {"12", 13}, {"13", 13}, {"30", 30}, {"17.5", 17.5}, {"-1e308", 13},
        {"\"big\"", 18},  // not a number: absent
        {"true", 18},
    };
    for (const auto& c : cases) {
        test::writeText(file, std::string(R"({"readerFontSize":)") + c.stored + "}");
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.readerFontSize(), c.read) << c.stored;
        // A size out of range or of the wrong kind is not damage, so the file stays in place.
        EXPECT_FALSE(defaults.recoveredFromCorruption());
    }
    // A non-finite override reads 18; a non-finite value is never stored.
    UserDefaults nan(std::nullopt, {{"readerFontSize", "nan"}});
    EXPECT_EQ(nan.readerFontSize(), 18);
    UserDefaults memory(std::nullopt);
    memory.setReaderFontSize(std::numeric_limits<double>::infinity());
    // The setter drops infinity instead of clamping it to 30, so the key stays absent.
    EXPECT_EQ(memory.doubleValue("readerFontSize"), std::nullopt);
}

TEST(UserDefaults, LaunchOverridesWinAndAreNeverWritten) {
    ScratchFolder folder;
    const auto file = folder / "defaults.json";
    test::writeText(file, R"({"readerTheme":"paper","QRNPerfLog":false})");
    // Overrides arrive as text and are converted by the getter that asks: "YES" reads as true and
    // "2.5" as a number. The whole text must fit, so "2.5x" gives no number and "/tmp/x" no bool.
    UserDefaults defaults(file, {{"readerTheme", "dark"}, {"QRNPerfLog", "YES"}, {"QRNVeruDelay", "2.5"},
                                 {"QRNDataDir", "/tmp/x"}, {"bad", "2.5x"}});
    EXPECT_EQ(defaults.readerTheme(), "dark");
    EXPECT_EQ(defaults.boolValue("QRNPerfLog"), true);
    EXPECT_EQ(defaults.doubleValue("QRNVeruDelay"), 2.5);
    EXPECT_EQ(defaults.stringValue("QRNDataDir"), "/tmp/x");
    EXPECT_EQ(defaults.doubleValue("bad"), std::nullopt);
    EXPECT_EQ(defaults.boolValue("QRNDataDir"), std::nullopt);
    EXPECT_TRUE(defaults.hasOverride("readerTheme"));

    int changes = 0;
    defaults.signalChanged("readerTheme").connect([&] { ++changes; });
    defaults.setReaderTheme("auto");  // stored, but the override still wins
    EXPECT_EQ(defaults.readerTheme(), "dark");
    // The signal follows the value a reader sees. The stored theme went from "paper" to "auto",
    // but the override keeps it at "dark", so nothing changed.
    EXPECT_EQ(changes, 0);
    // QRNPerfLog keeps its stored false although it reads as true, and the keys that exist only as
    // overrides do not appear.
    EXPECT_EQ(test::readText(file), R"({"QRNPerfLog":false,"readerTheme":"auto"})");
}

TEST(UserDefaults, ChangeSignalsPerKey) {
    UserDefaults defaults(std::nullopt);
    int size = 0, theme = 0;
    defaults.signalChanged(UserDefaults::readerFontSizeKey).connect([&] { ++size; });
    defaults.signalChanged(UserDefaults::readerThemeKey).connect([&] { ++theme; });
    defaults.setReaderFontSize(19);
    defaults.setReaderFontSize(19);  // unchanged: no signal
    defaults.setReaderTheme("dark");
    defaults.remove(UserDefaults::readerThemeKey);
    defaults.remove(UserDefaults::readerThemeKey);
    EXPECT_EQ(size, 1);
    // Two signals: "auto" to "dark" on the set, then back to "auto" on the first remove. The
    // second remove finds no key and stays silent.
    EXPECT_EQ(theme, 2);
}

TEST(UserDefaults, ADamagedFileIsSetAsideNotOverwritten) {
    ScratchFolder folder;
    const auto file = folder / "defaults.json";
    // A trailing comma, a top-level array and a nested object each make the file damaged; null or
    // a plain value of the wrong kind only reads as absent.
    for (const char* damaged : {"{\"readerFontSize\": 20,}", "[1,2]", R"({"readerTheme":{"nested":1}})"}) {
        test::writeText(file, damaged);
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.recoveredFromCorruption()) << damaged;
        EXPECT_EQ(defaults.readerFontSize(), 18);
        defaults.setReaderFontSize(16);
        // The new file starts from nothing and holds just the key set after the damage was found.
        EXPECT_EQ(test::readText(file), R"({"readerFontSize":16.0})");
        bool keptAside = false;
        for (const auto& name : folder.entries()) {
            // The end of the name is not fixed, so the copy is found by its prefix and its
            // unchanged content.
            if (name.starts_with("defaults.json.corrupt-") && test::readText(folder / name) == damaged) keptAside = true;
        }
        EXPECT_TRUE(keptAside) << damaged;
        // Emptying the folder keeps this round's copies out of the next one.
        for (const auto& name : folder.entries()) std::filesystem::remove(folder / name);
    }
}

TEST(UserDefaults, AFileThatCannotBeReadIsNeverSavedOver) {
    ScratchFolder folder;
    const auto file = folder / "defaults.json";
    const std::string stored = R"({"readerFontSize":21.0,"readerTheme":"paper"})";
    test::writeText(file, stored);
    // This must come after the file is written and before the store is made, since the store reads
    // the file when it opens.
    test::FailingReads failing({file}, std::errc::permission_denied);
    UserDefaults defaults(file);
    // A failed read says nothing about the contents, so it is not treated as corruption and
    // nothing is moved aside.
    EXPECT_FALSE(defaults.recoveredFromCorruption());
    EXPECT_EQ(defaults.readerFontSize(), 18);
    defaults.setReaderFontSize(16);
    // The change holds in memory for this store only; the unread theme and size on disk must
    // survive it.
    EXPECT_EQ(defaults.readerFontSize(), 16);
    EXPECT_EQ(test::readText(file), stored);
}
