/*
 * Drives a JSON-backed store through real files in a scratch folder: loading over defaults,
 * setting damaged files aside, refusing to overwrite a file it could not read, and saving. Two
 * small records stand in for stored settings, and their strict decoding decides what counts as
 * damage. Most tests put bytes on disk, open a store, then compare its cached value with the
 * folder's file names and bytes. A second store opened on the same path shows what a save really
 * left there.
 */
#include "app/JSONFileStore.hpp"

#include "app/DiagnosticsLog.hpp"
#include "base/Files.hpp"
#include "support/base/FailingReads.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <thread>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

enum class Theme { aurora, plain, dusk };
constexpr EnumCase<Theme> kThemeCases[] = {{Theme::aurora, "aurora"}, {Theme::plain, "plain"}, {Theme::dusk, "dusk"}};
// The argument's value is unused. Its type alone selects this overload, so the table above serves
// for reading and writing a Theme.
constexpr std::span<const EnumCase<Theme>> enumCases(Theme) {
    return kThemeCases;
}

// All three fields are required when decoding, so a partial object decodes only if the missing
// fields were merged in from a default beforehand.
struct Section {
    bool showA = true;
    bool showB = true;
    Theme theme = Theme::aurora;

    static Section fromJson(const Json& j) {
        return {json::required<bool>(j, "showA"), json::required<bool>(j, "showB"),
                json::required<Theme>(j, "theme")};
    }
    Json toJson() const {
        Json j = Json::object();
        json::put(j, "showA", showA);
        json::put(j, "showB", showB);
        json::put(j, "theme", theme);
        return j;
    }
    bool operator==(const Section&) const = default;
};

// Every field but the note is required. A stored file with only a name therefore loads only
// because the default record fills in the rest first. The equality operator compares all fields,
// which lets one assertion cover a whole load.
struct Prefs {
    int version = 4;
    std::string name = "default";
    bool enabled = true;
    Section section;
    std::vector<std::string> tags{"one", "two", "three"};
    std::optional<std::string> note;
    // This is 2026-12-16T03:15:11Z, the text the save test expects on disk, so the two must change
    // together.
    Date savedAt = Date(seconds(1797390911));

    static Prefs fromJson(const Json& j) {
        Prefs p;
        p.version = json::required<int>(j, "version");
        p.name = json::required<std::string>(j, "name");
        p.enabled = json::required<bool>(j, "enabled");
        p.section = json::required<Section>(j, "section");
        p.tags = json::required<std::vector<std::string>>(j, "tags");
        p.note = json::optional<std::string>(j, "note");
        p.savedAt = json::required<Date>(j, "savedAt");
        return p;
    }
    Json toJson() const {
        Json j = Json::object();
        json::put(j, "version", version);
        json::put(j, "name", name);
        json::put(j, "enabled", enabled);
        json::put(j, "section", section);
        json::put(j, "tags", tags);
        json::put(j, "note", note);
        json::put(j, "savedAt", savedAt);
        return j;
    }
    bool operator==(const Prefs&) const = default;
};

class JSONFileStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("quarn-store-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a folder left by a run that never reached TearDown could
        // still be here and would spoil the checks on file names.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "prefs.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    std::string contents(const fs::path& p) { return files::readWholeFile(p).bytes; }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        // Directory iteration has no specified order, so names are sorted before a test compares
        // them with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
    fs::path file_;
};

TEST(MergeJSONObject, MergesObjectsKeyByKeyAndTakesEverythingElseWhole) {
    struct Case {
        const char* base;
        const char* overlay;
        const char* merged;
    };
    // Merging goes deeper only where both sides hold an object. Otherwise the overlay's value
    // replaces the base's: [1,2,3] with [9] gives [9], and a null overlay stays as null instead of
    // removing the key. Both sides are compared as parsed JSON, so spacing does not matter.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"a":1,"b":2})", R"({"b":3})", R"({"a":1,"b":3})"},
             {R"({"a":1})", R"({"c":true})", R"({"a":1,"c":true})"},
             {R"({"o":{"x":1,"y":2}})", R"({"o":{"y":5,"z":6}})", R"({"o":{"x":1,"y":5,"z":6}})"},
             {R"({"l":[1,2,3]})", R"({"l":[9]})", R"({"l":[9]})"},
             {R"({"l":[{"a":1}]})", R"({"l":[{"b":2}]})", R"({"l":[{"b":2}]})"},
             {R"({"o":{"x":1}})", R"({"o":[1]})", R"({"o":[1]})"},
             {R"({"o":{"x":1}})", R"({"o":null})", R"({"o":null})"},
             {R"({"a":1})", R"([1])", R"([1])"},
             {R"([1,2])", R"({"a":1})", R"({"a":1})"},
         })
        EXPECT_EQ(mergeJSONObject(json::parse(c.base), json::parse(c.overlay)), json::parse(c.merged))
            << c.base << " + " << c.overlay;
}

// A file that decodes: the stored fields win, the rest come from the defaults.
TEST_F(JSONFileStoreTest, LoadsFilesOverTheDefaults) {
    struct Case {
        const char* file;
        std::function<void(Prefs&)> expected;  // applied to the default value
    };
    // Each function changes only the fields its file mentions, so whatever it leaves alone must
    // equal the default. Unknown keys such as "later" and "future" are ignored rather than treated
    // as damage, and a null note means no note. The leap day 2000-02-29 is 11016 days after 1970
    // began, hence 951782400 seconds.
    const std::vector<Case> cases{
        {R"({"name":"mine","enabled":false})",
         [](Prefs& p) {
             p.name = "mine";
             p.enabled = false;
         }},
        {R"({"section":{"showB":false}})", [](Prefs& p) { p.section.showB = false; }},
        {R"({"section":{"theme":"dusk","later":1}})", [](Prefs& p) { p.section.theme = Theme::dusk; }},
        {R"({"tags":["x"]})", [](Prefs& p) { p.tags = {"x"}; }},
        {R"({"tags":[]})", [](Prefs& p) { p.tags.clear(); }},
        {R"({"future":{"a":[1]},"note":"kept"})", [](Prefs& p) { p.note = "kept"; }},
        {R"({"note":null})", [](Prefs&) {}},
        {R"({})", [](Prefs&) {}},
        {R"({"savedAt":"2000-02-29T00:00:00Z"})", [](Prefs& p) { p.savedAt = Date(seconds(951782400)); }},
    };
    for (const auto& c : cases) {
        put(file_, c.file);
        JSONFileStore<Prefs> store(file_, Prefs{});
        Prefs expected;
        c.expected(expected);
        EXPECT_EQ(store.cached(), expected) << c.file;
        EXPECT_FALSE(store.recoveredFromCorruption()) << c.file;
        EXPECT_EQ(contents(file_), c.file) << "creation never writes";
        EXPECT_EQ(names(), std::vector<std::string>{"prefs.json"});
    }
}

// A file that neither decoding understands is set aside, never deleted.
TEST_F(JSONFileStoreTest, SetsDamagedFilesAside) {
    // Text nested far too deep for a stored record.
    auto deep = [](const std::string& open, const std::string& close) {
        std::string text;
        // A parser or decoder that recursed once per level could run out of stack at this depth.
        // The test needs the store to survive it and treat the text as ordinary damage.
        for (int i = 0; i < 100000; ++i) text += open;
        for (int i = 0; i < 100000; ++i) text += close;
        return text;
    };
    // The causes differ but the outcome must not: excessive depth, numbers beyond the range of a
    // double (1e400), broken or missing JSON, a root that is not an object, and fields of the
    // wrong kind. The out-of-range number under the unknown key "later" counts too, although an
    // unknown key by itself is harmless. So does a date with fractional seconds.
    for (const std::string& damaged : {
             deep("[", "]"),
             deep(R"({"section":)", "}"),
             deep(R"({"future":)", "}"),
             std::string(R"({"version":1e400})"),
             std::string(R"({"name":"x","later":-1e400})"),
             std::string("not JSON at all"),
             std::string(""),
             std::string("[1,2]"),
             std::string("\"text\""),
             std::string("{\"name\":"),
             std::string(R"({"enabled":1})"),
             std::string(R"({"version":1.5})"),
             std::string(R"({"section":{"theme":"sepia"}})"),
             std::string(R"({"name":null})"),
             std::string(R"({"tags":"one"})"),
             std::string(R"({"savedAt":"2026-12-16T03:15:11.250Z"})"),
         }) {
        // The deep texts run to hundreds of thousands of characters, so only the start goes into a
        // failure message.
        SCOPED_TRACE(damaged.substr(0, 40));
        // An emptied folder per case lets the check below insist on exactly one file, with no
        // set-aside copy from the previous case.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        put(file_, damaged);
        // The set-aside name ends in whole seconds since 1970. Readings in the same unit before
        // and after opening bracket that number, even if the clock ticks over in between.
        auto before = wholeSecondsSince1970(system_clock::now());
        JSONFileStore<Prefs> store(file_, Prefs{});
        auto after = wholeSecondsSince1970(system_clock::now());

        EXPECT_TRUE(store.recoveredFromCorruption());
        EXPECT_EQ(store.cached(), Prefs{});
        auto listed = names();
        // One name only: the damaged file was moved, not copied, and no fresh default was written
        // in its place.
        ASSERT_EQ(listed.size(), 1u);
        const std::string prefix = "prefs.json.corrupt-";
        ASSERT_TRUE(listed[0].starts_with(prefix)) << listed[0];
        auto seconds = std::stoll(listed[0].substr(prefix.size()));
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        EXPECT_EQ(contents(dir_ / listed[0]), damaged);
    }
}

TEST_F(JSONFileStoreTest, FirstSaveAfterRecoveryWritesAFreshFile) {
    put(file_, "garbage");
    JSONFileStore<Prefs> store(file_, Prefs{});
    ASSERT_TRUE(store.recoveredFromCorruption());
    Prefs changed;
    changed.name = "fresh";
    store.save(changed);
    // The set-aside file and the new prefs.json are both there, so saving does not clear away the
    // damaged original.
    EXPECT_EQ(names().size(), 2u);
    EXPECT_EQ(JSONFileStore<Prefs>(file_, Prefs{}).cached(), changed);
}

TEST_F(JSONFileStoreTest, MissingFileGivesTheDefaultAndWritesNothing) {
    auto nested = dir_ / "Profiles" / "prefs.json";
    JSONFileStore<Prefs> store(nested, Prefs{});
    EXPECT_EQ(store.cached(), Prefs{});
    EXPECT_FALSE(store.recoveredFromCorruption());
    // Not even the Profiles folder appears. Folders are created by saving, not by opening.
    EXPECT_TRUE(names().empty());
}

// A file that cannot be read was never loaded: the defaults serve, and no save
// puts them over the file while it is there.
TEST_F(JSONFileStoreTest, UnreadableFileIsKeptAndNeverSavedOver) {
    const auto log = dir_ / "log" / "diagnostics.log";
    setDiagnosticLogDestination(log);
    const std::string stored = R"({"name":"mine"})";
    for (auto error : {std::errc::permission_denied, std::errc::io_error, std::errc::too_many_files_open}) {
        const auto reason = std::make_error_code(error).message();
        SCOPED_TRACE(reason);
        put(file_, stored);
        Prefs changed;
        changed.name = "changed";
        {
            // Held in an optional so that the simulated failure can end while the store that met
            // it is still alive.
            std::optional<test::FailingReads> failing;
            failing.emplace(std::vector<fs::path>{file_}, error);
            JSONFileStore<Prefs> store(file_, Prefs{});
            EXPECT_EQ(store.cached(), Prefs{});
            EXPECT_FALSE(store.recoveredFromCorruption());
            EXPECT_TRUE(store.keepsUnreadFile());

            // A save returns text when it fails and nothing when it succeeds. The refused value
            // still becomes the cached one, so the running program sees the change although the
            // disk does not.
            auto refused = store.save(changed);
            ASSERT_TRUE(refused);
            EXPECT_NE(refused->find("prefs.json"), std::string::npos) << *refused;
            EXPECT_EQ(store.cached(), changed);
            // The failure has to end first, because contents() reads this same path.
            failing.reset();
            EXPECT_EQ(contents(file_), stored);

            // Readable again later in the same run: still never loaded, still kept.
            EXPECT_TRUE(store.save(changed));
        }
        EXPECT_EQ(contents(file_), stored);
        // Refusing belongs to the store that failed to read, not to the file: a new store opened
        // now loads it normally.
        EXPECT_EQ(JSONFileStore<Prefs>(file_, Prefs{}).cached().name, "mine");
        const auto logged = contents(log);
        // The log names the file by its last folder and file name, not by its full path.
        EXPECT_NE(logged.find("[storage] could not read " + dir_.filename().string() + "/prefs.json: " + reason),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find("[storage] not saved: " + dir_.filename().string() + "/prefs.json"), std::string::npos);
    }
    // Undone before TearDown removes the folder that holds the log.
    setDiagnosticLogDestination(std::nullopt);
}

// Root reads despite permissions; a folder in the file's place cannot be read.
TEST_F(JSONFileStoreTest, AFolderInTheFilesPlaceIsLeftAloneUntilItGoes) {
    fs::create_directory(file_);
    JSONFileStore<Prefs> store(file_, Prefs{});
    EXPECT_EQ(store.cached(), Prefs{});
    EXPECT_FALSE(store.recoveredFromCorruption());
    EXPECT_TRUE(store.keepsUnreadFile());
    EXPECT_EQ(names(), std::vector<std::string>{"prefs.json"});

    Prefs changed;
    changed.name = "in memory";
    EXPECT_TRUE(store.save(changed));
    EXPECT_EQ(store.cached(), changed);
    EXPECT_TRUE(fs::is_directory(file_));

    // Once nothing is there, there is nothing to lose: saves write again.
    fs::remove(file_);
    // An empty result means the value was written. This save also clears the unread state, so the
    // same store goes on as usual.
    EXPECT_EQ(store.save(changed), std::nullopt);
    EXPECT_FALSE(store.keepsUnreadFile());
    EXPECT_EQ(JSONFileStore<Prefs>(file_, Prefs{}).cached(), changed);
}

TEST_F(JSONFileStoreTest, OpeningRemovesTemporaryFilesOfKilledSaves) {
    put(file_, R"({"name":"kept"})");
    // One second past the age limit, so these files count as abandoned by a save that never
    // finished.
    const auto longAgo = fs::file_time_type::clock::now() - files::kStaleTemporaryFileAge - 1s;
    // The first two belong to prefs.json and must go. The third is just as old but belongs to
    // another file, so opening this store must leave it alone.
    for (const char* name : {".prefs.json.tmp-k1lled00", ".prefs.json.tmp-k1lled01", ".other.json.tmp-k1lled00"}) {
        put(dir_ / name, "{\"name\":");
        fs::last_write_time(dir_ / name, longAgo);
    }
    put(dir_ / ".prefs.json.tmp-wr1t1ng0", "{");  // just now: perhaps still being written

    JSONFileStore<Prefs> store(file_, Prefs{});
    EXPECT_EQ(store.cached().name, "kept");
    EXPECT_EQ(names(), (std::vector<std::string>{".other.json.tmp-k1lled00", ".prefs.json.tmp-wr1t1ng0", "prefs.json"}));
}

TEST_F(JSONFileStoreTest, SaveWritesCompactSortedJSONWithISODates) {
    JSONFileStore<Prefs> store(file_, Prefs{});
    Prefs p;
    p.name = "a/b é";
    // The fraction is dropped, not rounded: 11.75 seconds is written as 11, where rounding would
    // give 12. Whole seconds also keep the file loadable, since a fractional date counts as
    // damage.
    p.savedAt += 750ms;
    store.save(p);
    // The keys come out in alphabetical order, not in the order toJson() puts them. The unset note
    // leaves no key at all, rather than a null.
    EXPECT_EQ(contents(file_),
              R"({"enabled":true,"name":"a/b é","savedAt":"2026-12-16T03:15:11Z",)"
              R"("section":{"showA":true,"showB":true,"theme":"aurora"},"tags":["one","two","three"],"version":4})");
    p.note = "n";
    store.save(p);
    EXPECT_NE(contents(file_).find(R"("note":"n")"), std::string::npos);
    // Saving twice leaves no temporary file behind.
    EXPECT_EQ(names(), std::vector<std::string>{"prefs.json"});
}

TEST_F(JSONFileStoreTest, SaveRecreatesADeletedFolder) {
    auto nested = dir_ / "Profiles" / "A" / "prefs.json";
    JSONFileStore<Prefs> store(nested, Prefs{});
    store.save(Prefs{});
    // The first save made these folders, so a store that remembered having created them would fail
    // on the next save.
    fs::remove_all(dir_ / "Profiles");
    Prefs changed;
    changed.version = 5;
    store.save(changed);
    EXPECT_EQ(JSONFileStore<Prefs>(nested, Prefs{}).cached(), changed);
}

TEST_F(JSONFileStoreTest, SaveThatCannotCreateTheFolderKeepsTheValueInMemory) {
    // A regular file in the middle of the path makes creating the folder fail whatever the user's
    // permissions, so this also works when run as root.
    put(dir_ / "blocker", "a file where a folder should be");
    JSONFileStore<Prefs> store(dir_ / "blocker" / "prefs.json", Prefs{});
    Prefs changed;
    changed.name = "x";
    EXPECT_TRUE(store.save(changed));
    EXPECT_EQ(store.cached(), changed);
    EXPECT_EQ(contents(dir_ / "blocker"), "a file where a folder should be");
}

TEST_F(JSONFileStoreTest, InMemoryStoreNeverTouchesTheDisk) {
    // Without a path there is nothing to load, so the store starts from the default and saving
    // only replaces the cached value.
    JSONFileStore<Prefs> store(std::nullopt, Prefs{});
    EXPECT_FALSE(store.url());
    EXPECT_FALSE(store.recoveredFromCorruption());
    Prefs changed;
    changed.name = "memory";
    store.save(changed);
    EXPECT_EQ(store.cached(), changed);
    EXPECT_TRUE(names().empty());
}

TEST_F(JSONFileStoreTest, StoresListsAndDictionaries) {
    using Sites = std::map<std::string, Section>;
    JSONFileStore<Sites> sites(dir_ / "sites.json", Sites{});
    sites.save({{"b.example", Section{}}, {"a.example", Section{false, true, Theme::plain}}});
    EXPECT_EQ(contents(dir_ / "sites.json"),
              R"({"a.example":{"showA":false,"showB":true,"theme":"plain"},)"
              R"("b.example":{"showA":true,"showB":true,"theme":"aurora"}})");
    // An entry missing a field is not completed (dictionary keys are not in the default) and damages the file.
    put(dir_ / "sites.json", R"({"a.example":{"showA":false}})");
    // The same partial object inside Prefs would be completed, because the default there has a
    // section to merge with. Here the default map is empty, so showB and theme stay missing and
    // decoding fails.
    EXPECT_TRUE(JSONFileStore<Sites>(dir_ / "sites.json", Sites{}).recoveredFromCorruption());

    using List = std::vector<Section>;
    put(dir_ / "list.json", R"([{"showA":false,"showB":false,"theme":"dusk"}])");
    // The default holds two entries and the file one. The result has one, because a list replaces
    // the default list instead of being merged by position.
    JSONFileStore<List> list(dir_ / "list.json", List{Section{}, Section{}});
    EXPECT_EQ(list.cached(), (List{Section{false, false, Theme::dusk}}));
}

// Many threads saving at once, round after round: after every round the file
// holds exactly the value in memory.
TEST_F(JSONFileStoreTest, ConcurrentSavesLeaveTheLastValueOnDisk) {
    JSONFileStore<Prefs> store(file_, Prefs{});
    constexpr int kThreads = 8, kRounds = 30;
    int mismatches = 0;
    // std::barrier requires a completion function that cannot throw. It runs once per round while
    // all the threads are held at the barrier, so the plain counter needs no lock and no save is
    // under way during the comparison.
    auto check = [&]() noexcept {
        if (JSONFileStore<Prefs>(file_, Prefs{}).cached() != store.cached()) ++mismatches;
    };
    std::barrier roundDone(kThreads, check);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Prefs p;
                // Thread numbers stay below 100, so no two saves in the whole run share a version,
                // and a stale value cannot pass for the current one.
                p.version = round * 100 + t;
                // Lengths run from 1 to 289 and each thread has its own letter, from a to h. Two
                // saves mixed in one file, or the tail of a longer one left behind, would show up
                // as a different value.
                p.name = std::string(static_cast<size_t>(1 + (t * 37 + round) % 300), 'a' + static_cast<char>(t));
                store.save(p);
                (void)store.cached();
                roundDone.arrive_and_wait();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(names(), std::vector<std::string>{"prefs.json"});
}

}  // namespace
}  // namespace quarn
