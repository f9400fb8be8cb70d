#include "windows/SessionStore.hpp"

#include "base/Files.hpp"
#include "support/windows/SessionPrinters.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Save number `n`: two windows with groups and sizeable interaction states, so
// that a save spends real time reading, encoding and writing.
SessionSnapshot numberedSession(int64_t n) {
    auto id = [n](int part) {
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &n, sizeof n);
        bytes[15] = static_cast<uint8_t>(part);
        return Uuid::fromBytes(bytes);
    };
    SessionSnapshot s;
    s.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000 + n));
    for (int w = 0; w < 2; ++w) {
        WindowSnapshot window;
        window.groups = {TabGroup{id(100 + w), "Group", w, false}};
        for (int t = 0; t < 3; ++t) {
            TabSnapshot tab;
            tab.id = id(w * 10 + t);
            tab.title = std::to_string(n);
            tab.url = "https://example.com/" + std::to_string(n) + "/" + std::to_string(t);
            tab.isPinned = t == 0;
            tab.groupID = window.groups[0].id;
            tab.interactionState = Bytes(4000, static_cast<uint8_t>(n + t));
            window.tabs.push_back(tab);
        }
        window.selectedTabID = window.tabs[1].id;
        s.windows.push_back(window);
    }
    return s;
}

// The number of a session that must be one of numberedSession's, or -1.
int64_t numberOf(const SessionSnapshot& s) {
    if (s.windows.empty() || s.windows[0].tabs.empty()) return -1;
    int64_t n = std::stoll(s.windows[0].tabs[0].title);
    return s == numberedSession(n) ? n : -1;
}

// Saves numbered sessions from `first` on until killed; writes one byte to
// `ready` when it starts.
[[noreturn]] void saveForever(const fs::path& dir, int64_t first, int ready) {
    try {
        SessionStore store(dir);
        if (::write(ready, "x", 1) != 1) ::_exit(4);
        for (int64_t n = first;; ++n) store.save(numberedSession(n));
    } catch (...) {
        ::_exit(3);
    }
}

TEST(SessionStoreCrash, KilledWhileSavingTheLastSessionStillLoads) {
    // A killed process loses nothing the kernel already has, so flushing to the
    // disk adds nothing here but time: use memory-backed storage when there is some.
    std::error_code ec;
    auto base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto dir = base / ("quarn-session-crash-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    struct RemoveAtEnd {
        fs::path dir;
        ~RemoveAtEnd() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};

    // How long one save takes here, to spread the kills over whole saves.
    auto timingDir = dir / "timing";
    auto started = std::chrono::steady_clock::now();
    {
        SessionStore timing(timingDir);
        for (int n = 0; n < 4; ++n) timing.save(numberedSession(n));
    }
    auto perSave = (std::chrono::steady_clock::now() - started) / 4;
    auto maxDelay = std::chrono::duration_cast<std::chrono::microseconds>(perSave * 3);

    // A session and its backup exist before the first kill.
    auto sessions = dir / "Sessions";
    SessionStore store(sessions);
    store.save(numberedSession(0));
    store.save(numberedSession(1));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int64_t> delay(0, maxDelay.count());

    constexpr int kKills = 220;
    int64_t savesBetweenKills = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveForever(sessions, int64_t(kill + 1) * 1'000'000, ready[1]);
        ::close(ready[1]);
        // Kill at a random moment of the next few saves.
        char byte;
        bool running = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ASSERT_TRUE(running) << "the saving child did not start";

        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

        auto outcome = store.load();
        ASSERT_EQ(outcome.kind, SessionLoadOutcome::Kind::loaded) << "after kill " << kill;
        int64_t n = numberOf(*outcome.snapshot);
        ASSERT_GE(n, 0) << "after kill " << kill << ": an incomplete session";
        if (n >= int64_t(kill + 1) * 1'000'000) savesBetweenKills += n - int64_t(kill + 1) * 1'000'000 + 1;

        // A complete backup exists at every moment.
        auto backup = files::readWholeFile(sessions / "session.backup.json");
        ASSERT_EQ(backup.status, files::ReadStatus::ok) << "after kill " << kill << ": no backup";
        std::optional<SessionSnapshot> backupSession;
        try {
            backupSession = decodeJson<SessionSnapshot>(json::parse(backup.bytes), DateStyle::iso8601);
        } catch (const JsonError&) {
        }
        ASSERT_TRUE(backupSession && numberOf(*backupSession) >= 0) << "after kill " << kill << ": an incomplete backup";
    }

    // Nothing was set aside: every load found a whole session.json.
    int leftOver = 0;
    for (const auto& e : fs::directory_iterator(sessions)) {
        auto name = e.path().filename().string();
        EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
        if (name.find(".tmp-") != std::string::npos) ++leftOver;
    }
    // Temporary files of interrupted writes show that kills landed mid-write.
    RecordProperty("interruptedWrites", leftOver);
    RecordProperty("savesBetweenKills", static_cast<int>(savesBetweenKills));
    RecordProperty("microsecondsPerSave", static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(perSave).count()));
}

}  // namespace
}  // namespace quarn
