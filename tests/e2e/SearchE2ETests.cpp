// The quarn binary on a storage root of its own, its backend the fake one on
// loopback: the desktop's SearchWeb intent opens a results tab, the page asks
// the backend with the client's body, and the window's title names the query.

#include "base/Json.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/e2e/QuarnProcess.hpp"
#include "support/search/FakeSearchRoutes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kLaunchTimeout = 30s;

std::set<std::string> membersOf(const std::string& body) {
    const Json parsed = json::parse(body);  // items() refers into it: it must outlive the loop
    std::set<std::string> out;
    for (const auto& [key, value] : parsed.items()) out.insert(key);
    return out;
}

}  // namespace

TEST(SearchE2E, SearchWebAsksTheBackendAndTheTitleShowsTheQuery) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    // Plain http on the loopback interface: the application trusts only the system's certificates.
    FakeBackend backend{FakeBackend::Options{.scheme = LoopbackServer::Scheme::Http}};
    FakeSearchRoutes::install(backend);
    QuarnProcess app(QUARN_BINARY);
    app.launch({"-QRNBackendURL", backend.configuration().baseURL.absoluteString()});
    ASSERT_TRUE(waitUntil([&] { return !app.windowTitles().empty(); }, kLaunchTimeout));

    const auto search = app.callIntent("SearchWeb", "tidal pools");
    EXPECT_EQ(search.status, 0) << search.output;
    ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("POST", "/api/search").empty(); }, kLaunchTimeout));

    // The first page: exactly the five members a search without filters or
    // language and region preferences sends. The fake answers 400 to anything else.
    const auto first = backend.requestsTo("POST", "/api/search").front();
    EXPECT_EQ(membersOf(first.body), (std::set<std::string>{"query", "type", "page", "safeSearch", "summary"}))
        << first.body;
    EXPECT_EQ(first.status, 200);
    const Json body = json::parse(first.body);
    EXPECT_EQ(body.value("query", ""), "tidal pools");
    EXPECT_EQ(body.value("type", ""), "web");
    EXPECT_EQ(body.value("page", 0), 1);

    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& title : app.windowTitles())
                if (title.find("tidal pools") != std::string::npos) return true;
            return false;
        },
        kLaunchTimeout))
        << ::testing::PrintToString(app.windowTitles());
}
