// The assistant's traffic with its keys in a real Secret Service (gnome-keyring on
// the test's private bus), answering on the GLib main loop.

#include "assistant/AssistantSession.hpp"

#include "app/AppSettings.hpp"
#include "app/DiagnosticsLog.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/secret/KeychainStore.hpp"
#include "support/ClosedPort.hpp"
#include "support/ScratchFolder.hpp"
#include "support/assistant/FakeModelEndpoint.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quarn {
namespace {

using test::FakeModelEndpoint;
using Route = FakeModelEndpoint::Route;
using Reply = FakeModelEndpoint::Reply;
using Answer = std::expected<std::string, AIError>;

// A distinctive text, so that finding it in a file, in an error text or on stderr can only mean
// that the key got there.
const std::string kKey = "sk-gui-7f3a9c1e5b";

// The keychain, noting every read made on the main thread.
class WatchedKeychain final : public SecretStore {
public:
    // Called from the session's own thread while the test reads the counts on the main thread,
    // hence the atomic counters. They are mutable because reading is const in the interface.
    std::optional<std::string> read(const std::string& name) const override {
        ++reads_;
        if (std::this_thread::get_id() == mainThread_) ++mainThreadReads_;
        return store_.read(name);
    }
    // Writes are passed on uncounted, since the test itself stores the keys from the main thread.
    bool write(const std::optional<std::string>& value, const std::string& name) override {
        return store_.write(value, name);
    }
    int reads() const { return reads_; }
    int mainThreadReads() const { return mainThreadReads_; }

private:
    KeychainStore store_{KeychainStore::providerKeysService};
    // Taken when the object is made, so it has to be created on the main thread for the comparison
    // in read to mean anything.
    std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::atomic<int> reads_{0};
    mutable std::atomic<int> mainThreadReads_{0};
};

// Walks the whole tree and compares raw bytes, so it also finds the text within files of other
// formats. It stops at the first match.
bool anyFileHolds(const std::filesystem::path& root, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        if (content.str().find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(AssistantSessionKeyring, KeysReachOnlyTheirHeaderAndAreReadOffTheMainThread) {
    test::TestKeyring keyring;
    test::ScratchFolder root("quarn-assistant-root");
    // Sends the log into the scratch folder, which puts it within the tree that is searched for
    // the key at the end.
    setDiagnosticLogDestination(root / "Logs" / "diagnostics.log");
    // Makes sure there is a log file to search; without a line in it, finding no key would prove
    // little.
    writeDiagnosticLog("test", "log on");
    // Capturing starts before the session exists, so that its output from the first step on is
    // included.
    testing::internal::CaptureStderr();

    FakeModelEndpoint local(AIProviderKind::anthropic);
    // A 401 still counts as an answer when local providers are tested, so this endpoint is
    // eligible to be chosen.
    local.script(Route::models, Reply::of(401, FakeModelEndpoint::errorBody("bad key")));
    FakeModelEndpoint remote(AIProviderKind::openAICompatible, "/v1", test::LoopbackServer::Scheme::Https);
    test::ClosedPort down;

    WatchedKeychain keys;
    GlibScheduler main;
    AssistantSession session(main, remote.clientConfig());

    AIProviderConfig localProvider = local.provider("localhost");
    AIProviderConfig remoteProvider = remote.provider(FakeModelEndpoint::remoteHost);
    // Starts as a copy of a remote provider's settings; the address is then replaced by a port
    // where nothing listens, which gives a connection error.
    AIProviderConfig downProvider = remote.provider(FakeModelEndpoint::remoteHost);
    downProvider.baseURL = "https://127.0.0.1:" + std::to_string(down.port());
    for (const auto* provider : {&localProvider, &remoteProvider, &downProvider})
        ASSERT_TRUE(keys.write(kKey, provider->id));

    // The remote provider is the active one and is listed first, so the local one can win only
    // through the preference for local providers.
    AppSettings settings;
    settings.aiPreferLocal = true;
    settings.aiProviders = {remoteProvider, localProvider};
    settings.aiActiveProviderID = remoteProvider.id;
    // The outer optional tells whether the callback has come, the inner one whether a provider was
    // chosen. A single optional could not tell "not yet" from "none".
    std::optional<std::optional<AIProviderConfig>> chosen;
    session.chooseProvider(settings, keys, [&](std::optional<AIProviderConfig> c) { chosen = c; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(*chosen);
    EXPECT_EQ((*chosen)->id, localProvider.id);

    AIPreparedRequest prepared;
    prepared.system = "Answer briefly.";
    prepared.userMessage = "What is this page?";
    std::vector<Answer> answers;
    remote.script(Route::chat, Reply::of(200, remote.successBody("A remote answer.")));
    local.script(Route::chat, Reply::of(401, FakeModelEndpoint::errorBody("Invalid x-api-key")));
    // The three requests run at the same time and may finish in any order, so the answers are
    // gathered and judged together, not by position.
    for (const auto* provider : {&remoteProvider, &localProvider, &downProvider}) {
        session.sendChatRequest(prepared, *provider, keys, [&](Answer a) { answers.push_back(std::move(a)); });
    }
    std::optional<bool> probed;
    session.probeAIEndpoint(remoteProvider, keys, [&](bool ok) { probed = ok; });
    // Callbacks arrive through the GLib main loop, so it has to run here; waiting also keeps the
    // captured locals alive until the last callback.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 3 && probed; }));
    EXPECT_TRUE(*probed);

    std::string shown;
    int texts = 0;
    // Joins the one answer with the two error texts, so that a single search covers whatever a
    // user could see. The 401 and the closed port give errors, which leaves one success.
    for (const Answer& answer : answers) {
        shown += answer ? *answer : answer.error().errorDescription();
        texts += answer.has_value();
    }
    EXPECT_EQ(texts, 1);
    EXPECT_NE(shown.find("A remote answer."), std::string::npos);
    EXPECT_EQ(shown.find(kKey), std::string::npos);

    // The keys came from the keyring, each read on the session's own thread.
    EXPECT_EQ(keys.reads(), 5);
    EXPECT_EQ(keys.mainThreadReads(), 0);
    ASSERT_EQ(remote.requests(Route::chat).size(), 1u);
    EXPECT_EQ(remote.requests(Route::chat)[0].headers.get("Authorization"), "Bearer " + kKey);
    ASSERT_EQ(local.requests(Route::chat).size(), 1u);
    EXPECT_EQ(local.requests(Route::chat)[0].headers.get("x-api-key"), kKey);

    // Ends the capture begun above, before the checks that search its text.
    const std::string stderrText = testing::internal::GetCapturedStderr();
    // The log destination is shared by the process, so it is taken back before the scratch folder
    // goes away.
    setDiagnosticLogDestination(std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(root / "Logs" / "diagnostics.log"));
    EXPECT_FALSE(anyFileHolds(root.path(), kKey));
    EXPECT_EQ(stderrText.find(kKey), std::string::npos);
}

}  // namespace
}  // namespace quarn
