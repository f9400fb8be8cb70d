// The Flow trail of the real quarn binary across quits and launches.
#include "flow/FlowTrail.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"
#include "windows/SessionSnapshot.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kLaunchTimeout = 30s;

// Each test has its own page server and application process. The server is declared first, so it
// is destroyed after the process that loads pages from it.
class FlowE2E : public ::testing::Test {
protected:
    FlowE2E() {
        server.get("/a", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>Page A</title><p>A", "text/html");
        });
    }
    // A fatal failure here makes GoogleTest skip the test body, so nothing is launched without a
    // display.
    void SetUp() override { ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)"; }

    bool hasWindowTitled(const std::string& title) {
        for (const auto& t : app->windowTitles())
            if (t == title) return true;
        return false;
    }
    // The profile folder's flow.json (there is one profile).
    std::optional<std::filesystem::path> flowFile() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(app->dataDir()))
            if (entry.path().filename() == "flow.json") return entry.path();
        return std::nullopt;
    }
    FlowTrail readTrail() const {
        auto file = flowFile();
        // Before the first save there is no file; an empty trail then lets the waits below keep
        // polling instead of failing.
        if (!file) return {};
        return decodeJson<FlowTrail>(json::parse(readText(*file)), DateStyle::iso8601);
    }
    // Returns once the process has ended, so the trail and session files read next are final and a
    // test may overwrite them.
    void quit() {
        auto result = app->activateAction("quit");
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(app->waitForExit(20s), 0);
    }

    LoopbackServer server;
    std::unique_ptr<QuarnProcess> app = std::make_unique<QuarnProcess>(QUARN_BINARY);
};

}  // namespace

TEST_F(FlowE2E, TheTrailOutlivesTheRunAndTheRestoredTabKeepsItsPlace) {
    const std::string address = server.url("/a");
    app->launch({"-QRNOpenURLs", address});
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled("Page A"); }, kLaunchTimeout));
    quit();

    const FlowTrail first = readTrail();
    ASSERT_EQ(first.nodes.size(), 1u) << "the launch address is in flow.json";
    EXPECT_EQ(first.nodes[0].url, address);
    EXPECT_EQ(first.nodes[0].title, "Page A");
    auto text = app->sessionText();
    ASSERT_TRUE(text);
    const auto session = SessionSnapshot::fromJson(json::parse(*text));
    ASSERT_EQ(session.windows.size(), 1u);
    // The cursor maps a tab's id to the node it stands on. The tab's id comes from the saved
    // session, which ties the two files together.
    std::optional<Uuid> tabID;
    for (const auto& tab : session.windows[0].tabs)
        if (tab.url == address) tabID = tab.id;
    ASSERT_TRUE(tabID);
    ASSERT_EQ(first.cursor.size(), 1u);
    EXPECT_EQ(first.cursor.at(*tabID), first.nodes[0].id);

    // The restored tab loads its page again: a visit on its own node, no new journey.
    app->launch();
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled("Page A"); }, kLaunchTimeout));
    // The visit reaches the file some time after the window title appears, so the trail is polled
    // rather than read once.
    ASSERT_TRUE(waitUntil([&] { return readTrail().nodes.size() == 1 && readTrail().nodes[0].visits == 2; }, 20s));
    quit();
    const FlowTrail second = readTrail();
    ASSERT_EQ(second.nodes.size(), 1u);
    // Equal cursors mean that the restored tab kept its id as well as its node.
    EXPECT_EQ(second.cursor, first.cursor);

    // A damaged file is set aside and the profile starts again with an empty trail.
    const auto file = *flowFile();
    // Written while no instance runs, so a closing save can't replace it. The text is well-formed
    // JSON, so it is the decoding of the trail that has to reject it, not the parser.
    writeText(file, "{\"nodes\":[{\"kind\":\"video\"}]}");
    app->launch();
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled("Page A"); }, kLaunchTimeout));
    // The restored tab's page, once it has loaded, starts the new trail.
    ASSERT_TRUE(waitUntil([&] { return readTrail().nodes.size() == 1; }, 20s));
    quit();
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("flow.json.corrupt-")) {
            setAside = true;
            // The set-aside copy must keep the damaged text unchanged, so what was in it is not
            // lost.
            EXPECT_EQ(readText(entry.path()), "{\"nodes\":[{\"kind\":\"video\"}]}");
        }
    EXPECT_TRUE(setAside);
    const FlowTrail third = readTrail();
    ASSERT_EQ(third.nodes.size(), 1u) << "a fresh trail with the restored page";
    // The address is the same as before, so the differing id is what shows that the node was made
    // anew and not recovered.
    EXPECT_NE(third.nodes[0].id, first.nodes[0].id);
}
