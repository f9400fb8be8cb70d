// The account service over gnome-keyring (a fresh login keyring in a temporary
// home, started by the benchmark on the session bus it runs on):
//  - creation with a stored session and account key, median target 5 ms;
//  - the main thread's part of adopting a session and storing the account key
//    (the calls and the effects applied once the queue's store calls are done),
//    median target 1 ms, against the same store calls made on the calling thread.
//
//   make bench && dbus-run-session -- build/AccountServiceBench

#include "account/AccountService.hpp"
#include "platform/secret/KeychainStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/prctl.h>

using namespace quarn;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kCreationTargetMillis = 5;
constexpr double kMainThreadTargetMillis = 1;

// Filled by the benchmarks, one value per iteration in milliseconds, and read by main once the run
// is over. Creation adds to the first two lists, AdoptAndStoreKey to the last two.
std::vector<double> creationMillis, readsMillis, mainThreadMillis, synchronousMillis;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's list in run order. An even count gives the upper of
// the two middle values: of 30 samples, index 15, the sixteenth smallest. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

DeviceDescription device() { return {"Bench Computer", "linux", "Bench", "1.0"}; }

// The token differs in each round (round 3 gives "token-3") and the expiry is set anew from the
// current clock, while the user and device stay the same.
AccountService::SessionResponse answer(int i) {
    return {"token-" + std::to_string(i), AccountService::systemWallClock() + 3600e3,
            AccountUser{"u-1", "Bench User", std::nullopt}, "d-1", {true, false}};
}

// Asked without activating anything: a Secret Service started by the bus would use the real home.
bool secretServiceOnBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // NameHasOwner is answered by the bus itself, so no service is started by asking. A failed
    // call leaves no reply and counts as no owner.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The bus is asked first because connecting through libsecret could itself start a service. Each
// stage not yet available gives false, so the constructor's loop can call this again and again
// while the daemon starts.
bool loginKeyringReady() {
    if (!secretServiceOnBus()) return false;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    if (!service) return false;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    g_object_unref(service);
    if (!collection) return false;
    // A default collection that exists but is still locked is not ready: storing into it would
    // call for an unlock prompt.
    const bool ready = !secret_collection_get_locked(collection);
    g_object_unref(collection);
    return ready;
}

// gnome-keyring-daemon with an unlocked login keyring in a temporary home.
class Keyring {
public:
    Keyring() {
        const auto home = folder_ / "home";
        const auto runtime = folder_ / "run";
        std::filesystem::create_directories(home / ".local" / "share");
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
            G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        // Runs in the child before the daemon's program is loaded, and asks the kernel for SIGTERM
        // when the parent goes. It matters for exits from the constructor, where the destructor
        // does not run.
        g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr,
                                              nullptr);
        // Both the home and the data folder point into the scratch folder, so the login keyring is
        // created there and not among the user's own keyrings.
        g_subprocess_launcher_setenv(launcher, "HOME", home.c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (home / ".local" / "share").c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
        // An inherited value would name the control folder of a keyring daemon that is already
        // running.
        g_subprocess_launcher_unsetenv(launcher, "GNOME_KEYRING_CONTROL");
        // In the foreground the daemon stays the process started here, the one the destructor
        // signals and waits for. With --unlock it reads the keyring's password from standard
        // input.
        daemon_ = g_subprocess_launcher_spawn(launcher, nullptr, "gnome-keyring-daemon", "--foreground", "--replace",
                                              "--unlock", "--components=secrets", nullptr);
        g_object_unref(launcher);
        if (!daemon_) fail("cannot start gnome-keyring-daemon");
        GOutputStream* input = g_subprocess_get_stdin_pipe(daemon_);
        // The length, 9, leaves out the terminating zero, which would otherwise become part of the
        // password. Closing the pipe then marks the password's end.
        g_output_stream_write_all(input, "benchpass", 9, nullptr, nullptr, nullptr);
        g_output_stream_close(input, nullptr, nullptr);
        // Set-up only, not measured: poll until the keyring answers.
        const auto deadline = Clock::now() + 20s;
        while (!loginKeyringReady()) {
            if (Clock::now() > deadline) fail("no unlocked login keyring");
            std::this_thread::sleep_for(20ms);
        }
    }
    // Waits for the daemon to end before folder_, a member, is destroyed after this body, so the
    // daemon is not left writing into its home by then.
    ~Keyring() {
        g_subprocess_send_signal(daemon_, SIGTERM);
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
        secret_service_disconnect();
    }

private:
    // Exit code 2 marks a failed set-up, apart from the 1 that main returns for a missed target.
    static void fail(const char* why) {
        std::fprintf(stderr, "%s (run under dbus-run-session)\n", why);
        std::exit(2);
    }
    test::ScratchFolder folder_{"quarn-account-bench"};
    GSubprocess* daemon_ = nullptr;
};

// The daemon starts on the first call and is shared by both benchmarks. They call this ahead of
// their loops, so the start is in no sample.
Keyring& keyring() {
    static Keyring instance;
    return instance;
}

std::unique_ptr<AccountService> makeService(Scheduler& scheduler) {
    return std::make_unique<AccountService>(scheduler, BackendConfiguration::builtInDefault(),
                                            std::make_shared<KeychainStore>(KeychainStore::accountService), nullptr,
                                            std::nullopt, &device);
}

void Creation(benchmark::State& state) {
    keyring();
    test::WaitableScheduler scheduler;
    {
        // Seeds the items under the same service name that makeService uses, so every service
        // created below finds them.
        KeychainStore store(KeychainStore::accountService);
        StoredSession session{"token", {"u-1", "Bench User", std::nullopt}, "d-1", AccountService::systemWallClock() + 3600e3};
        store.write(session.encode(), AccountService::kSessionItem);
        store.write(base64::encode(SecretKey::random().bytes()), AccountService::kAccountKeyItem);
        store.write(base64::encode(SecretKey::random().bytes()), AccountService::kDeviceKeyItem);
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        auto service = makeService(scheduler);
        creationMillis.push_back(millisSince(start));
        // Checked straight after construction, outside the sample: a constructor that restored
        // nothing would be quick but would measure the wrong thing.
        if (service->keyStatus.get() != SyncKeyStatus::ready()) {
            std::fprintf(stderr, "the stored session and key were not restored\n");
            std::exit(2);
        }
        // The two reads that restoring makes, alone.
        KeychainStore store(KeychainStore::accountService);
        const auto reads = Clock::now();
        benchmark::DoNotOptimize(store.readAll({AccountService::kSessionItem, AccountService::kAccountKeyItem}));
        readsMillis.push_back(millisSince(reads));
    }
}

void AdoptAndStoreKey(benchmark::State& state) {
    keyring();
    test::WaitableScheduler scheduler;
    auto service = makeService(scheduler);
    int round = 0;
    for (auto _ : state) {
        ++round;
        const SecretKey key = SecretKey::random();
        // Counts the two completion callbacks. Both capture it by reference, so the loop below
        // must see both before the iteration ends.
        int finished = 0;
        auto start = Clock::now();
        service->adoptSession(answer(round), [&] { ++finished; });
        service->storeAccountKey(key, [&] { ++finished; });
        double onMain = millisSince(start);
        // Only the runs of the posted effects count, not the waits for the queue.
        while (finished < 2) {
            if (!scheduler.waitForPending(10s)) {
                std::fprintf(stderr, "the store calls did not finish\n");
                std::exit(2);
            }
            // The clock restarts after each wait. If the two calls take 0.2 ms and two batches of
            // effects 0.1 and 0.3 ms, with 8 ms of waiting between, the sample is 0.6 ms.
            start = Clock::now();
            scheduler.runPending();
            onMain += millisSince(start);
        }
        mainThreadMillis.push_back(onMain);

        // The same store calls made on this thread.
        KeychainStore store(KeychainStore::accountService);
        start = Clock::now();
        benchmark::DoNotOptimize(store.read(AccountService::kLastUserItem));
        store.write("u-1", AccountService::kLastUserItem);
        store.write("d-1", AccountService::kLastDeviceItem);
        store.write(StoredSession{"token-" + std::to_string(round), {"u-1", "Bench User", std::nullopt}, "d-1",
                                  AccountService::systemWallClock() + 3600e3}
                        .encode(),
                    AccountService::kSessionItem);
        benchmark::DoNotOptimize(store.read(AccountService::kAccountKeyItem));
        store.write(base64::encode(key.bytes()), AccountService::kAccountKeyItem);
        synchronousMillis.push_back(millisSince(start));
    }
}

// A fixed count also keeps the library from making trial runs to choose one, whose samples would
// land in the same lists.
BENCHMARK(Creation)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(AdoptAndStoreKey)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double creation = median(creationMillis), onMain = median(mainThreadMillis);
    const double synchronous = median(synchronousMillis);
    // Compares the unrounded medians, and a value equal to its target meets it. A creation median
    // of 5.004 ms prints as 5.00 and is still MISSED.
    const bool creationMet = creation <= kCreationTargetMillis, mainMet = onMain <= kMainThreadTargetMillis;
    std::printf("creation with a stored session and key: median %6.2f ms, target %.0f ms: %s\n", creation,
                kCreationTargetMillis, creationMet ? "met" : "MISSED");
    std::printf("  of which reading the two items:        median %6.2f ms\n", median(readsMillis));
    std::printf("adopt + store key, main thread:         median %6.2f ms, target %.0f ms: %s\n", onMain,
                kMainThreadTargetMillis, mainMet ? "met" : "MISSED");
    std::printf("the same store calls made synchronously: median %6.2f ms\n", synchronous);
    benchmark::Shutdown();
    // Only the two targets decide the exit code; the read and synchronous medians are printed for
    // comparison.
    return creationMet && mainMet ? 0 : 1;
}
