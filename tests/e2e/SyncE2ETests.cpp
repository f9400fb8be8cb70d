// The real quarn binary signed in to the loopback backend through the keyring
// of its own session bus: it pushes this computer's tabs and its visits sealed
// under the account key, takes in what another device sealed, shows the
// restored account in its settings, and leaves neither the key nor the
// session token in any file.
#include "account/AccountService.hpp"
#include "account/StoredSession.hpp"
#include "app/SQLiteDatabase.hpp"
#include "base/Base64.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/e2e/QuarnProcess.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/BookmarkSyncItem.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SyncCrypto.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// This limit applies to each wait on its own, so a test with several waits can run for a multiple
// of it before failing.
constexpr auto kLaunchTimeout = 30s;
// store() writes and looks up items under this schema and service. They have to equal the
// attributes the application searches by, or it would start without an account.
constexpr const char* kKeychainSchema = "io.quarn.Browser.Secret";
constexpr const char* kAccountService = "io.quarn.Browser.account";

// gnome-keyring-daemon on the instance's bus, its login keyring unlocked, and
// items stored in it the way the application's keychain stores them.
class BusKeyring {
public:
    // Needs the bus address of an already constructed QuarnProcess, but must run before its
    // launch, so the items are there when the application first looks. If the pipe or the fork
    // fails, daemon_ stays at or below zero and started() reports it.
    explicit BusKeyring(const QuarnProcess& app) : bus_(app.busAddress()) {
        fs::create_directories(home_ / "home" / ".local" / "share");
        fs::create_directories(home_ / "run");
        // The runtime directory must belong to its user alone, mode 0700. Replace sets exactly
        // those bits, whatever the umask left.
        fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        int input[2];
        if (pipe(input) != 0) return;
        // Built before the fork, so the child inherits a finished map and only has to copy it into
        // its own environment.
        const auto env = environment();
        daemon_ = fork();
        if (daemon_ == 0) {
            // Only the password pipe and /dev/null: no descriptor of the test stays open in it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The password pipe becomes the daemon's standard input, where --unlock reads the
            // password up to end of file.
            dup2(input[0], 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // This also closes the child's copy of the pipe's write end. If it stayed open, the
            // daemon would hold its own input open and never see the end of the password.
            close_range(3, ~0U, 0);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--replace", "--unlock",
                   "--components=secrets", static_cast<char*>(nullptr));
            // Reached only if the exec fails. _exit skips the exit handlers and stream buffers
            // copied from the test process, which exit would run a second time.
            _exit(127);
        }
        close(input[0]);
        if (daemon_ > 0) {
            const std::string password = "testpass";
            // The eight bytes fit in the pipe's buffer, so the write does not wait for the daemon
            // to start reading. No newline is sent, as it would count as part of the password.
            [[maybe_unused]] auto written = write(input[1], password.data(), password.size());
        }
        // Closing the last write end is what marks the end of the password. It also runs when the
        // fork failed, so neither descriptor is left behind.
        close(input[1]);
    }
    ~BusKeyring() {
        // The guard matters because kill with a pid of -1 would signal every process this user may
        // signal.
        if (daemon_ <= 0) return;
        kill(daemon_, SIGTERM);
        // Waiting reaps the child and makes sure it has stopped writing before home_ is destroyed,
        // since members go only after this body.
        waitpid(daemon_, nullptr, 0);
    }
    // A copy would hold the same pid, and both destructors would signal and wait for it.
    BusKeyring(const BusKeyring&) = delete;
    BusKeyring& operator=(const BusKeyring&) = delete;

    // Tells only that the fork succeeded. A daemon that could not be executed shows up later, as
    // store() running out of time.
    bool started() const { return daemon_ > 0; }

    // True once the item is stored (the keyring may still be coming up).
    bool store(const std::string& account, const std::string& secret) {
        auto env = environment();
        // The secret reaches the shell as a variable expanded inside double quotes, so none of its
        // characters are parsed as shell syntax.
        env["QRN_SECRET"] = secret;
        return waitUntil(
            [&] {
                // Each attempt stores and then reads back, and counts only if the lookup prints
                // exactly the secret. printf %s adds no newline, which would otherwise become part
                // of the stored value. Repeating the store is harmless, because an item with the
                // same attributes is replaced.
                return runCommand({"sh", "-c",
                                   std::string("printf %s \"$QRN_SECRET\" | secret-tool store --label=Quarn "
                                               "xdg:schema ") +
                                       kKeychainSchema + " service " + kAccountService + " account " + account},
                                  env)
                           .status == 0 &&
                       runCommand({"secret-tool", "lookup", "xdg:schema", kKeychainSchema, "service", kAccountService,
                                   "account", account},
                                  env)
                               .output == secret;
            },
            20s);
    }

private:
    std::map<std::string, std::string> environment() const {
        // The daemon and both secret-tool commands share these values, so they meet on the
        // application's bus, while the keyring's files stay in this object's own folder.
        return {{"DBUS_SESSION_BUS_ADDRESS", bus_},
                {"HOME", (home_ / "home").string()},
                {"XDG_DATA_HOME", (home_ / "home" / ".local" / "share").string()},
                {"XDG_RUNTIME_DIR", (home_ / "run").string()}};
    }

    std::string bus_;
    ScratchFolder home_{"quarn-e2e-keyring"};
    pid_t daemon_ = -1;
};

// Two pages with titles on the loopback interface.
class Pages {
public:
    Pages() {
        for (const char* name : {"a", "b"}) {
            const std::string title = std::string("Page ") + name;
            // The title is captured by value because the handler runs long after this loop
            // iteration has ended. A request for /a is answered with the title "Page a".
            server.get(std::string("/") + name, [title](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!doctype html><title>" + title + "</title><p>" + title, "text/html");
            });
        }
    }
    std::string url(const char* name) const { return server.url(std::string("/") + name); }

    LoopbackServer server;
};

// The opened envelopes of the user's records in a collection.
std::vector<SyncEngine::Envelope> opened(const FakeSyncServer& server, const std::string& userId,
                                         const SecretKey& key, const std::string& collection) {
    std::vector<SyncEngine::Envelope> out;
    for (const auto& change : server.records(userId)) {
        // A deleted record has no content to compare, so it is skipped like those of other
        // collections. Records the key does not open are left out as well, so an empty result can
        // also mean that nothing was sealed under this key.
        if (change.collection != collection || change.deleted) continue;
        if (auto envelope = FakeSyncServer::open(change, key)) out.push_back(*envelope);
    }
    return out;
}

std::string requestList(const FakeBackend& backend) {
    std::string out;
    for (const auto& request : backend.requests()) out += request.method + " " + request.path + ", ";
    return out;
}

// digits must hold 16 characters, and their case decides the case of the output. With lowercase
// digits the byte 0xAF gives index 10 and then 15, so "af".
std::string hexText(std::span<const uint8_t> bytes, const char* digits) {
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<fs::path> profileDatabase(const fs::path& dataDir) {
    std::error_code error;
    // Looks exactly two levels down, at files inside the folders under Profiles, and gives the
    // first match or nothing if Profiles does not exist yet. A plain file directly under Profiles
    // makes the inner iterator fail, but the outer increment resets the error before the condition
    // is tested, so the search goes on.
    for (fs::directory_iterator it(dataDir / "Profiles", error), end; !error && it != end; it.increment(error)) {
        for (fs::directory_iterator inner(it->path(), error), innerEnd; !error && inner != innerEnd;
             inner.increment(error))
            if (inner->path().extension() == ".sqlite") return inner->path();
    }
    return std::nullopt;
}

// Every file under the folder whose bytes contain one of the needles.
std::vector<std::string> filesHolding(const fs::path& folder, const std::vector<std::string>& needles) {
    // A file containing several needles is listed once for each. Needles must not be empty, since
    // an empty one is found in every file.
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& needle : needles)
            if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

// The account key and the session token in every common encoding, to look
// for in the application's files.
std::vector<std::string> secretEncodings(const SecretKey& key, const std::string& token) {
    // The raw key is turned into a string from its iterators, so a zero byte inside it does not
    // cut the needle short.
    const auto keyBytes = key.bytes();
    const std::vector<uint8_t> tokenBytes(token.begin(), token.end());
    return {
        std::string(keyBytes.begin(), keyBytes.end()),
        base64::encode(keyBytes),
        base64url::encode(keyBytes),
        hexText(keyBytes, "0123456789abcdef"),
        hexText(keyBytes, "0123456789ABCDEF"),
        token,
        base64::encode(tokenBytes),
        base64url::encode(tokenBytes),
    };
}

// Gives the application a restored account: `minted`'s session and the
// account key in its keyring, and the fake backend as its server.
::testing::AssertionResult restoreAccount(QuarnProcess& app, BusKeyring& keyring, const FakeBackend& backend,
                                          const FakeBackend::MintedSession& minted, const std::string& name, const SecretKey& key) {
    if (!keyring.started()) return ::testing::AssertionFailure() << "gnome-keyring-daemon did not start";
    const StoredSession session{minted.token, AccountUser{minted.userId, name, std::nullopt}, minted.deviceId,
                                AccountService::systemWallClock() + 3600e3};
    // The second item is tried only once the first is stored. The key goes in as base64 because
    // raw bytes could include a zero, which would end the environment variable that carries it.
    if (!keyring.store(AccountService::kSessionItem, session.encode()) ||
        !keyring.store(AccountService::kAccountKeyItem, base64::encode(key.bytes())))
        return ::testing::AssertionFailure() << "the keyring did not take the account";
    // These take effect only if set before launch, so callers restore the account first and launch
    // afterwards.
    app.environment["QRNBackendURL"] = backend.configuration().baseURL.absoluteString();
    app.environment["QRNRelyingParty"] = backend.configuration().relyingParty;
    return ::testing::AssertionSuccess();
}

TEST(SyncE2E, TabsAndVisitsLeaveSealedAndAnotherDevicesBookmarkArrives) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    // Plain http on the loopback interface: the application trusts only the system's certificates.
    FakeBackend backend{FakeBackend::Options{.scheme = LoopbackServer::Scheme::Http}};
    FakeSyncServer server{backend};
    Pages pages;
    // The same key goes to the server, the keyring and opened(), which is how the test can read
    // what the application sealed.
    const SecretKey key = SecretKey::random();
    const auto minted = backend.mintSession("Sync User");
    server.initialize(minted.userId, key);

    // The keyring needs the application's bus, so app comes first. Being declared after the
    // servers, it is also destroyed before them and never outlives its backend.
    QuarnProcess app(QUARN_BINARY);
    BusKeyring keyring(app);
    ASSERT_TRUE(restoreAccount(app, keyring, backend, minted, "Sync User", key));
    app.launch({pages.url("a")});

    // The first run pushes this computer's tabs.
    const auto pageA = pages.url("a");
    std::optional<DeviceTabs> tabs;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Polling continues past a first record that lacks page a, because tabs keeps the
            // latest decoded record and only the check below ends the wait.
            for (const auto& envelope : opened(server, minted.userId, key, "tabs")) {
                auto decoded = syncPayloadDecoder.decode<DeviceTabs>(envelope.v);
                if (decoded && envelope.k == minted.deviceId && !decoded->tabs.empty()) tabs = *decoded;
            }
            return tabs && std::ranges::any_of(tabs->tabs, [&](const RemoteTab& t) { return t.url == pageA; });
        },
        kLaunchTimeout))
        << "no tabs record of this device with " << pageA << "; requests: " << requestList(backend);
    // The expectation above does not stop the test when it fails, so tabs may still be empty here.
    if (tabs) EXPECT_EQ(tabs->platform, "linux");
    if (tabs) EXPECT_EQ(tabs->deviceID, minted.deviceId);

    // Another device's bookmark, sealed onto the server.
    BookmarkSyncItem bookmark;
    bookmark.id = Uuid::random().toString();
    bookmark.title = "From elsewhere";
    bookmark.url = "https://elsewhere.example/";
    bookmark.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const SyncEngine::Envelope bookmarkEnvelope{bookmark.id, 1'800'000'000.0, *syncPayloadEncoder.encode(bookmark)};
    // The identifier is derived from the bookmark's id, the collection and the key. The same
    // identifier and collection go into both the seal and the record around it.
    const std::string identifier = SyncCrypto::recordIdentifier(bookmark.id, "bookmarks", key);
    server.put(minted.userId, {"bookmarks", identifier, 0, false,
                               SyncCrypto::sealRecord(key, "bookmarks", identifier, 1,
                                                      json::write(bookmarkEnvelope.toJson())),
                               1});

    // A visit follows with the run asked for after the session save.
    const auto pageB = pages.url("b");
    // The bookmark is already on the server at this point, so the sync that pushes this visit can
    // also pull it.
    app.runAgain({pageB});
    std::optional<HistorySyncItem> visit;
    EXPECT_TRUE(waitUntil(
        [&] {
            // History envelopes are keyed by the visited address, whereas the tabs envelope above
            // is keyed by the device.
            for (const auto& envelope : opened(server, minted.userId, key, "history"))
                if (envelope.k == pageB)
                    if (auto decoded = syncPayloadDecoder.decode<HistorySyncItem>(envelope.v)) visit = *decoded;
            return visit.has_value();
        },
        40s))
        << "the visit of " << pageB << " was not pushed";
    if (visit) EXPECT_EQ(visit->url, pageB);

    // The same run pulled the bookmark into the profile.
    const auto database = profileDatabase(app.dataDir());
    ASSERT_TRUE(database);
    EXPECT_TRUE(waitUntil(
        [&] {
            // The application is still running and may be using the database, so an exception
            // counts as "not yet" and the next attempt opens it afresh. Matching the address as
            // well as the id shows that the sealed content was read, not just the record noticed.
            try {
                SQLiteDatabase db(*database);
                return !db.query("SELECT id FROM bookmarks WHERE id = ? AND url = ?", {bookmark.id, *bookmark.url})
                            .empty();
            } catch (const std::exception&) {
                return false;
            }
        },
        20s))
        << "the bookmark did not reach the profile";

    // Neither the key nor the token in any file of the application, in any common encoding.
    const auto secrets = secretEncodings(key, minted.token);
    // The application has to quit before the search, so that what it writes while closing is
    // searched too.
    auto quit = app.activateAction("quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    app.waitForExit(20s);
    const auto holding = filesHolding(app.home(), secrets);
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(holding.empty()) << "a secret is in " << holding.front();
}

TEST(AccountE2E, TheRestoredAccountShowsItsSignedInPane) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    FakeBackend backend{FakeBackend::Options{.scheme = LoopbackServer::Scheme::Http}};
    FakeSyncServer server{backend};
    const SecretKey key = SecretKey::random();
    const auto minted = backend.mintSession("Pane User");
    server.initialize(minted.userId, key);

    QuarnProcess app(QUARN_BINARY);
    BusKeyring keyring(app);
    ASSERT_TRUE(restoreAccount(app, keyring, backend, minted, "Pane User", key));
    // The section name has to match exactly, letter case included, for the window to open.
    app.launch({"-QRNShowSettings", "account"});
    EXPECT_TRUE(waitUntil([&] { return app.windowNamed("Settings").has_value(); }, kLaunchTimeout));

    // Only the signed-in pane asks for the account's details, with the restored session's token.
    EXPECT_TRUE(waitUntil(
        [&] {
            // Both the token and the 200 are required, so a request the backend turned down does
            // not pass for a working session.
            for (const auto& request : backend.requestsTo("GET", "/api/account"))
                if (request.headers.get("Authorization") == "Bearer " + minted.token && request.status == 200)
                    return true;
            return false;
        },
        kLaunchTimeout))
        << "requests: " << requestList(backend);

    // The search is repeated here because this run goes through the account pane, which the sync
    // test never opens.
    const auto secrets = secretEncodings(key, minted.token);
    auto quit = app.activateAction("quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    app.waitForExit(20s);
    const auto holding = filesHolding(app.home(), secrets);
    EXPECT_TRUE(holding.empty()) << "a secret is in " << holding.front();
}

}  // namespace
