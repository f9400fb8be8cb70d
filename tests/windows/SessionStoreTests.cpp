#include "windows/SessionStore.hpp"

#include "base/Files.hpp"
#include "support/base/FailingReads.hpp"
#include "support/windows/SessionPrinters.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

namespace quarn {
namespace {

namespace fs = std::filesystem;

Date at(const char* iso) {
    return *parseISO8601(iso);
}

// The same arguments give equal snapshots.
SessionSnapshot sessionNamed(const std::string& title, int tabs = 1, Date savedAt = at("2025-03-14T09:26:53Z")) {
    auto idOf = [&](int i) {
        std::array<uint8_t, 16> bytes{};
        auto h = std::hash<std::string>{}(title + "#" + std::to_string(i));
        std::memcpy(bytes.data(), &h, sizeof h);
        return Uuid::fromBytes(bytes);
    };
    SessionSnapshot s;
    s.savedAt = savedAt;
    WindowSnapshot w;
    for (int i = 0; i < tabs; ++i) {
        TabSnapshot t;
        t.id = idOf(i);
        t.title = title;
        t.url = "https://example.com/" + std::to_string(i);
        w.tabs.push_back(t);
    }
    s.windows = {w};
    return s;
}

std::string encoded(const SessionSnapshot& s) {
    return json::write(encodeJson(s, DateStyle::iso8601));
}

class SessionStoreTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quarn-sessions-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        dir_ = root_ / "Storage" / "Sessions";
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path main() const { return dir_ / "session.json"; }
    fs::path backup() const { return dir_ / "session.backup.json"; }

    static void put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string contents(const fs::path& p) { return files::readWholeFile(p).bytes; }

    // Every entry of the folder, sub-folders marked with a trailing "/".
    std::set<std::string> entries(const fs::path& folder) const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
        return out;
    }
    std::vector<std::string> setAsideFiles(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& name : entries(dir_))
            if (name.starts_with(prefix + ".corrupt-")) out.push_back(name);
        return out;
    }

    fs::path root_;
    fs::path dir_;
};

TEST_F(SessionStoreTest, CreatingTheStoreCreatesItsFolder) {
    SessionStore store(dir_);
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_EQ(store.directory(), dir_);
    // A folder that cannot be made is not an error yet.
    put(root_ / "file", "x");
    EXPECT_NO_THROW(SessionStore(root_ / "file" / "Sessions"));
}

TEST_F(SessionStoreTest, SavesTurnTheReadablePreviousSessionIntoTheBackup) {
    SessionStore store(dir_);
    auto first = sessionNamed("first"), second = sessionNamed("second"), third = sessionNamed("third");

    store.save(first);
    EXPECT_EQ(contents(main()), encoded(first));
    EXPECT_FALSE(fs::exists(backup()));

    store.save(second);
    EXPECT_EQ(contents(main()), encoded(second));
    EXPECT_EQ(contents(backup()), encoded(first));

    store.save(third);
    EXPECT_EQ(contents(main()), encoded(third));
    EXPECT_EQ(contents(backup()), encoded(second));
    // The copy went through a temporary file that is gone again.
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"session.backup.json", "session.json"}));
}

TEST_F(SessionStoreTest, ADamagedSessionNeverReplacesTheBackup) {
    SessionStore store(dir_);
    auto older = sessionNamed("older"), newer = sessionNamed("newer");
    put(backup(), encoded(older));
    for (const char* damaged : {"{\"version\":1", R"({"savedAt":"2025-03-14T09:26:53.500Z","version":1,"windows":[]})"}) {
        put(main(), damaged);
        store.save(newer);
        EXPECT_EQ(contents(main()), encoded(newer));
        EXPECT_EQ(contents(backup()), encoded(older));
        fs::remove(main());
    }
    // No session.json at all: the backup stays too.
    store.save(newer);
    EXPECT_EQ(contents(backup()), encoded(older));
}

TEST_F(SessionStoreTest, AFailedSaveReportsAndKeepsWhatWasThere) {
    // The folder cannot be made.
    put(root_ / "file", "x");
    SessionStore blocked(root_ / "file" / "Sessions");
    EXPECT_THROW(blocked.save(sessionNamed("a")), SessionStoreError);

    // session.json cannot be replaced (a folder holds its name).
    SessionStore store(dir_);
    put(backup(), encoded(sessionNamed("backup")));
    fs::create_directories(main() / "inside");
    try {
        store.save(sessionNamed("new"));
        FAIL() << "no error";
    } catch (const SessionStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("session.json"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(main() / "inside"));
    EXPECT_EQ(contents(backup()), encoded(sessionNamed("backup")));
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"session.backup.json", "session.json/"}));
}

enum class FileState { readable, missing, damaged };

TEST_F(SessionStoreTest, LoadOutcomes) {
    using Kind = SessionLoadOutcome::Kind;
    auto mainSession = sessionNamed("main"), backupSession = sessionNamed("backup");
    struct Case {
        FileState main, backup;
        SessionLoadOutcome outcome;
        bool mainSetAside, backupSetAside;
    };
    const Case cases[] = {
        {FileState::readable, FileState::readable, SessionLoadOutcome::loaded(mainSession), false, false},
        {FileState::readable, FileState::missing, SessionLoadOutcome::loaded(mainSession), false, false},
        {FileState::readable, FileState::damaged, SessionLoadOutcome::loaded(mainSession), false, false},
        {FileState::missing, FileState::readable, SessionLoadOutcome::recoveredFromBackup(backupSession, true), false,
         false},
        {FileState::damaged, FileState::readable, SessionLoadOutcome::recoveredFromBackup(backupSession, false), true,
         false},
        {FileState::missing, FileState::missing, SessionLoadOutcome::empty(), false, false},
        {FileState::missing, FileState::damaged, SessionLoadOutcome::corrupt(), false, true},
        {FileState::damaged, FileState::missing, SessionLoadOutcome::corrupt(), true, false},
        {FileState::damaged, FileState::damaged, SessionLoadOutcome::corrupt(), true, true},
    };
    // Ways of being damaged: not JSON, JSON of the wrong shape, a date with a
    // fraction, a number beyond a double, nesting far too deep.
    const std::string damagedTexts[] = {
        "", "{\"savedAt\":", R"({"version":1,"windows":[]})",
        R"({"savedAt":"2025-03-14T09:26:53.5Z","version":1,"windows":[]})",
        R"({"savedAt":"2025-03-14T09:26:53Z","version":1e400,"windows":[]})",
        std::string(100000, '[') + std::string(100000, ']')};

    int round = 0;
    for (const auto& c : cases) {
        for (size_t d = 0; d < std::size(damagedTexts); ++d, ++round) {
            SCOPED_TRACE(testing::Message() << "case main=" << int(c.main) << " backup=" << int(c.backup)
                                            << " damage=" << d);
            fs::remove_all(dir_);
            SessionStore store(dir_);
            auto place = [&](const fs::path& path, FileState state, const SessionSnapshot& s) {
                if (state == FileState::readable) put(path, encoded(s));
                if (state == FileState::damaged) put(path, damagedTexts[d]);
            };
            place(main(), c.main, mainSession);
            place(backup(), c.backup, backupSession);
            auto before = entries(dir_);

            auto outcome = store.load();
            EXPECT_EQ(outcome, c.outcome);
            EXPECT_EQ(fs::exists(main()), c.main != FileState::missing && !c.mainSetAside);
            EXPECT_EQ(fs::exists(backup()), c.backup != FileState::missing && !c.backupSetAside);
            EXPECT_EQ(setAsideFiles("session.json").size(), c.mainSetAside ? 1u : 0u);
            EXPECT_EQ(setAsideFiles("session.backup.json").size(), c.backupSetAside ? 1u : 0u);
            if (!c.mainSetAside && !c.backupSetAside) {
                EXPECT_EQ(entries(dir_), before);
            }
            for (const auto& name : setAsideFiles("session")) {
                EXPECT_TRUE(std::regex_match(name, std::regex(R"(session(\.backup)?\.json\.corrupt-\d{10,})")))
                    << name;
            }
            bool noted = c.outcome.kind == Kind::recoveredFromBackup || c.outcome.kind == Kind::corrupt;
            EXPECT_EQ(sessionRecoveryNote(outcome).has_value(), noted);
        }
    }
}

// A file that exists but cannot be read may be fine again later: it is never
// set aside, and a session that was not restored from it never replaces it.
TEST_F(SessionStoreTest, UnreadableFilesAreLeftAsTheyAreAndNeverSavedOver) {
    using Kind = SessionLoadOutcome::Kind;
    enum class State { readable, missing, damaged, unreadable };
    auto mainSession = sessionNamed("main"), backupSession = sessionNamed("backup");
    struct Case {
        State main, backup;
        SessionLoadOutcome outcome;
        bool mainSetAside;
        bool saveWrites;     // the first save after load writes session.json
        bool backupRotates;  // the save after that puts session.json into the backup
    };
    const Case cases[] = {
        {State::unreadable, State::readable, SessionLoadOutcome::unreadable(backupSession), false, false, false},
        {State::unreadable, State::missing, SessionLoadOutcome::unreadable(std::nullopt), false, false, false},
        {State::unreadable, State::damaged, SessionLoadOutcome::unreadable(std::nullopt), false, false, false},
        {State::missing, State::unreadable, SessionLoadOutcome::unreadable(std::nullopt), false, true, false},
        {State::damaged, State::unreadable, SessionLoadOutcome::unreadable(std::nullopt), true, true, false},
        // The backup was not needed: it rotates as usual.
        {State::readable, State::unreadable, SessionLoadOutcome::loaded(mainSession), false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "main=" << int(c.main) << " backup=" << int(c.backup));
        fs::remove_all(dir_);
        SessionStore store(dir_);
        auto place = [&](const fs::path& path, State state, const SessionSnapshot& s) {
            if (state == State::readable || state == State::unreadable) put(path, encoded(s));
            if (state == State::damaged) put(path, "damaged");
        };
        place(main(), c.main, mainSession);
        place(backup(), c.backup, backupSession);
        std::vector<fs::path> failing;
        if (c.main == State::unreadable) failing.push_back(main());
        if (c.backup == State::unreadable) failing.push_back(backup());
        const auto before = entries(dir_);
        const auto mainBefore = contents(main()), backupBefore = contents(backup());

        std::optional<test::FailingReads> failure;
        failure.emplace(failing, std::errc::io_error);
        const auto outcome = store.load();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(setAsideFiles("session.json").size(), c.mainSetAside ? 1u : 0u);
        EXPECT_TRUE(setAsideFiles("session.backup.json").empty());
        if (!c.mainSetAside) EXPECT_EQ(entries(dir_), before);
        if (outcome.kind == Kind::unreadable)
            EXPECT_EQ(sessionRecoveryNote(outcome),
                      outcome.snapshot ? "The last session file could not be read and was left as it is. An earlier "
                                         "copy was restored."
                                       : "The last session could not be read and was left as it is. Starting with a "
                                         "new window.");

        // Readable or not by now, what was not restored stays as it is.
        failure.reset();
        if (c.saveWrites) {
            store.save(sessionNamed("one"));
            EXPECT_EQ(contents(main()), encoded(sessionNamed("one")));
            store.save(sessionNamed("two"));
            EXPECT_EQ(contents(backup()), c.backupRotates ? encoded(sessionNamed("one")) : backupBefore);
        } else {
            EXPECT_THROW(store.save(sessionNamed("one")), SessionStoreError);
            EXPECT_EQ(contents(main()), mainBefore);
            EXPECT_EQ(contents(backup()), backupBefore);
        }
    }
}

TEST_F(SessionStoreTest, AnUnreadSessionFileIsSavedOverOnlyOnceItIsGone) {
    SessionStore store(dir_);
    fs::create_directories(main());  // root reads despite permissions, but not a folder
    EXPECT_EQ(store.load(), SessionLoadOutcome::unreadable(std::nullopt));
    EXPECT_TRUE(fs::is_directory(main()));
    EXPECT_THROW(store.save(sessionNamed("new")), SessionStoreError);
    fs::remove(main());
    store.save(sessionNamed("new"));
    EXPECT_EQ(store.load(), SessionLoadOutcome::loaded(sessionNamed("new")));

    // Without a load, a save that cannot read session.json leaves it alone too.
    SessionStore other(dir_);
    {
        test::FailingReads failing({main()}, std::errc::too_many_files_open);
        EXPECT_THROW(other.save(sessionNamed("newer")), SessionStoreError);
    }
    EXPECT_EQ(contents(main()), encoded(sessionNamed("new")));
}

TEST_F(SessionStoreTest, OpeningRemovesTemporaryFilesOfKilledSaves) {
    const auto longAgo = fs::file_time_type::clock::now() - files::kStaleTemporaryFileAge - std::chrono::seconds(1);
    const char* stale[] = {".session.json.tmp-k1lled00", ".session.backup.json.tmp-k1lled00",
                           "Saved/.6F1C2D3E-0000-4000-8000-000000000001.json.tmp-k1lled00"};
    const char* kept[] = {".session.json.tmp-wr1t1ng0", ".notes.txt.tmp-k1lled00", "Saved/.notes.txt.tmp-k1lled00"};
    for (const char* name : stale) {
        put(dir_ / name, "{");
        fs::last_write_time(dir_ / name, longAgo);
    }
    for (const char* name : kept) {
        put(dir_ / name, "{");
        if (std::string_view(name).find("wr1t1ng") == std::string_view::npos) fs::last_write_time(dir_ / name, longAgo);
    }
    SessionStore store(dir_);
    for (const char* name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

TEST_F(SessionStoreTest, AMissingSessionFileRestoredFromTheBackupHasItsOwnNote) {
    SessionStore store(dir_);
    put(backup(), encoded(sessionNamed("backup")));
    auto missing = store.load();
    ASSERT_EQ(missing.kind, SessionLoadOutcome::Kind::recoveredFromBackup);
    EXPECT_TRUE(missing.sessionFileWasMissing);
    EXPECT_EQ(sessionRecoveryNote(missing), "The last session file was missing. An earlier copy was restored.");

    put(main(), "damaged");
    auto damaged = store.load();
    ASSERT_EQ(damaged.kind, SessionLoadOutcome::Kind::recoveredFromBackup);
    EXPECT_FALSE(damaged.sessionFileWasMissing);
    EXPECT_EQ(sessionRecoveryNote(damaged), "The last session file was damaged. An earlier copy was restored.");
    EXPECT_NE(missing, damaged);

    put(backup(), "damaged too");
    EXPECT_EQ(sessionRecoveryNote(store.load()),
              "The last session could not be read and was set aside. Starting with a new window.");
}

TEST_F(SessionStoreTest, SettingAsideNeverOverwritesAndIsNeverUndone) {
    SessionStore store(dir_);
    // Earlier set-aside files under the names this second and the next would give.
    auto now = wholeSecondsSince1970(std::chrono::system_clock::now());
    for (auto seconds : {now, now + 1}) put(dir_ / ("session.json.corrupt-" + std::to_string(seconds)), "earlier");

    put(backup(), encoded(sessionNamed("backup")));
    for (const char* damaged : {"first damage", "second damage"}) {
        put(main(), damaged);
        EXPECT_EQ(store.load().kind, SessionLoadOutcome::Kind::recoveredFromBackup);
        EXPECT_FALSE(fs::exists(main()));
    }
    std::multiset<std::string> kept;
    for (const auto& name : setAsideFiles("session.json")) kept.insert(contents(dir_ / name));
    EXPECT_EQ(kept, (std::multiset<std::string>{"earlier", "earlier", "first damage", "second damage"}));

    // Saves and loads leave set-aside files alone.
    store.save(sessionNamed("a"));
    store.save(sessionNamed("b"));
    EXPECT_EQ(store.load(), SessionLoadOutcome::loaded(sessionNamed("b")));
    EXPECT_EQ(setAsideFiles("session.json").size(), 4u);
}

TEST_F(SessionStoreTest, AfterARecoveryTheNextSaveKeepsTheBackupAndTheOneAfterReplacesIt) {
    SessionStore store(dir_);
    auto good = sessionNamed("good");
    put(backup(), encoded(good));
    put(main(), "damaged");
    EXPECT_EQ(store.load(), SessionLoadOutcome::recoveredFromBackup(good, false));

    store.save(sessionNamed("one"));
    EXPECT_EQ(contents(backup()), encoded(good));
    store.save(sessionNamed("two"));
    EXPECT_EQ(contents(backup()), encoded(sessionNamed("one")));
    EXPECT_EQ(store.load(), SessionLoadOutcome::loaded(sessionNamed("two")));
}

TEST_F(SessionStoreTest, NamedSessionNames) {
    SessionStore store(dir_);
    const std::pair<std::string, std::string> cases[] = {
        {"Trip", "Trip"},
        {"  Trip planning \n", "Trip planning"},
        {"\t\u00a0Mid  dle\u2003", "Mid  dle"},
        {"", "Untitled session"},
        {"   ", "Untitled session"},
        {" \n\t\r\n ", "Untitled session"},
    };
    std::set<std::string> fileNames;
    for (const auto& [given, stored] : cases) {
        auto entry = store.saveNamed(given, sessionNamed("x", 3));
        EXPECT_EQ(entry.name, stored);
        EXPECT_EQ(entry.tabCount, 3);
        EXPECT_EQ(entry.savedAt, at("2025-03-14T09:26:53Z"));
        EXPECT_TRUE(std::regex_match(entry.fileName, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.json")))
            << entry.fileName;
        auto file = decodeJson<SessionStore::NamedFile>(json::parse(contents(dir_ / "Saved" / entry.fileName)),
                                                         DateStyle::iso8601);
        EXPECT_EQ(file.name, stored);
        EXPECT_EQ(store.loadNamed(entry), sessionNamed("x", 3));
        fileNames.insert(entry.fileName);
    }
    // Same names still make separate entries.
    store.saveNamed("Trip", sessionNamed("again"));
    EXPECT_EQ(store.namedSessions().size(), std::size(cases) + 1);
    EXPECT_EQ(fileNames.size(), std::size(cases));
}

TEST_F(SessionStoreTest, ListingTakesOnlyReadableJsonFilesAndLeavesTheRestAlone) {
    SessionStore store(dir_);
    EXPECT_TRUE(store.namedSessions().empty());  // no Saved folder yet

    auto kept = store.saveNamed("Kept", sessionNamed("k", 2));
    auto saved = dir_ / "Saved";
    auto valid = contents(saved / kept.fileName);
    put(saved / "OTHER.JSON", valid);
    put(saved / "other.txt", valid);
    put(saved / "other.json.tmp", valid);
    put(saved / "other.Json", valid);
    put(saved / "damaged.json", "{\"name\":\"broken\"}");
    put(saved / "nested" / "inner.json", valid);
    fs::create_directories(saved / "folder.json");
    put(saved / ".hidden.json", valid);

    auto list = store.namedSessions();
    std::set<std::string> listed;
    for (const auto& entry : list) {
        EXPECT_EQ(entry.name, "Kept");
        EXPECT_EQ(entry.tabCount, 2);
        listed.insert(entry.fileName);
    }
    EXPECT_EQ(listed, (std::set<std::string>{kept.fileName, ".hidden.json"}));
    EXPECT_EQ(contents(saved / "damaged.json"), "{\"name\":\"broken\"}");
    EXPECT_TRUE(fs::exists(saved / "OTHER.JSON"));

    NamedSession damaged{"broken", "damaged.json", {}, 0};
    EXPECT_EQ(store.loadNamed(damaged), std::nullopt);
    EXPECT_TRUE(fs::exists(saved / "damaged.json"));
}

TEST_F(SessionStoreTest, ListingIsNewestFirstAndStableForEqualTimes) {
    SessionStore store(dir_);
    // Saved within the same second: the fractions are not stored.
    auto noonA = store.saveNamed("noon a", sessionNamed("x", 1, at("2025-03-14T12:00:00Z") + std::chrono::milliseconds(900)));
    auto ten = store.saveNamed("ten", sessionNamed("x", 1, at("2025-03-14T10:00:00Z")));
    auto noonB = store.saveNamed("noon b", sessionNamed("x", 1, at("2025-03-14T12:00:00Z") + std::chrono::milliseconds(100)));
    auto eleven = store.saveNamed("eleven", sessionNamed("x", 1, at("2025-03-14T11:00:00Z")));
    auto noonC = store.saveNamed("noon c", sessionNamed("x", 1, at("2025-03-14T12:00:00Z")));

    // Equal times keep the order of the folder listing.
    std::vector<std::string> noonOrder;
    for (const auto& e : fs::directory_iterator(dir_ / "Saved")) {
        auto name = e.path().filename().string();
        if (name == noonA.fileName || name == noonB.fileName || name == noonC.fileName) noonOrder.push_back(name);
    }
    std::vector<std::string> expected = noonOrder;
    expected.push_back(eleven.fileName);
    expected.push_back(ten.fileName);

    auto list = store.namedSessions();
    std::vector<std::string> got;
    for (const auto& entry : list) got.push_back(entry.fileName);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(list[0].savedAt, at("2025-03-14T12:00:00Z"));
    EXPECT_EQ(list[1].savedAt, list[0].savedAt);
    // Several calls agree.
    EXPECT_EQ(store.namedSessions(), list);
}

TEST_F(SessionStoreTest, DeletingAndReadingNamedSessions) {
    SessionStore store(dir_);
    auto a = store.saveNamed("a", sessionNamed("a"));
    auto b = store.saveNamed("b", sessionNamed("b"));
    store.deleteNamed(a);
    EXPECT_EQ(store.namedSessions(), std::vector<NamedSession>{b});
    EXPECT_EQ(store.loadNamed(a), std::nullopt);
    EXPECT_NO_THROW(store.deleteNamed(a));  // already gone
    EXPECT_EQ(store.loadNamed(b), sessionNamed("b"));

    // Entries that would reach outside the Saved folder are refused.
    store.save(sessionNamed("last"));
    for (const char* name : {"../session.json", "", ".", ".."}) {
        NamedSession outside{"x", name, {}, 0};
        EXPECT_EQ(store.loadNamed(outside), std::nullopt) << name;
        store.deleteNamed(outside);
    }
    EXPECT_TRUE(fs::exists(main()));
    EXPECT_TRUE(fs::is_directory(dir_ / "Saved"));
}

TEST_F(SessionStoreTest, ANamedSaveThatCannotBeWrittenReports) {
    SessionStore store(dir_);
    put(dir_ / "Saved", "a file where the folder belongs");
    EXPECT_THROW(store.saveNamed("x", sessionNamed("x")), SessionStoreError);
    EXPECT_TRUE(store.namedSessions().empty());
}

TEST_F(SessionStoreTest, NoFileKeepsAUserNameOrPassword) {
    // However the snapshot was made: the written address loses its user-info and
    // a state naming credentials (here only in a frame's address) is left out.
    auto session = sessionNamed("t", 2);
    auto& tabs = session.windows[0].tabs;
    tabs[0].url = "https://alice:secret@example.com/0";
    using namespace std::string_view_literals;
    const auto framed = "\x01\x02title\0https://example.com/0\0https://carol:hunter2@frame.example/f\0"sv;
    tabs[0].interactionState = Bytes(framed.begin(), framed.end());
    const auto plain = "\x01\x02title\0https://example.com/1\0"sv;
    tabs[1].interactionState = Bytes(plain.begin(), plain.end());

    SessionStore store(dir_);
    store.save(session);
    const auto named = store.saveNamed("Trip", session);
    for (const auto& file : {main(), dir_ / "Saved" / named.fileName}) {
        const std::string text = contents(file);
        for (const char* secret : {"alice", "secret", "carol", "hunter2"})
            EXPECT_EQ(text.find(secret), std::string::npos) << file << " holds " << secret;
    }
    const auto loaded = store.loadNamed(named);
    ASSERT_TRUE(loaded);
    const auto& back = loaded->windows[0].tabs;
    EXPECT_EQ(back[0].url, "https://example.com/0");
    EXPECT_FALSE(back[0].interactionState);
    EXPECT_EQ(back[1].url, "https://example.com/1");
    EXPECT_EQ(back[1].interactionState, tabs[1].interactionState);
}

}  // namespace
}  // namespace quarn
