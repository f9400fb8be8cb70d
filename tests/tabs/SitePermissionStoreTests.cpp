#include "tabs/SitePermissionStore.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;
using enum SitePermission;
using enum PermissionDecision;

// Each test gets its own folder, so no settings carry over and its entries show just what the
// store created.
class SitePermissionStoreTest : public testing::Test {
protected:
    fs::path file() const { return scratch_ / "site-settings.json"; }
    std::string written() const { return readText(file()); }

    test::ScratchFolder scratch_{"quarn-sites"};
};

TEST(SitePermissionTest, CasesAndTitles) {
    EXPECT_EQ(enumText(popups), "popups");
    EXPECT_EQ(title(popups), "Pop-up windows");
    EXPECT_EQ(title(javascript), "JavaScript");
    EXPECT_EQ(allEnumCases<SitePermission>().size(), 4u);
    EXPECT_EQ(title(deny), "Deny");
    // "block" is no decision, so a file that uses it is set aside as damaged further down.
    EXPECT_EQ(enumFromText<PermissionDecision>("block"), std::nullopt);
}

TEST(SitePermissionStoreKeyTest, HostKeys) {
    struct Case {
        std::optional<std::string_view> host;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"example.com", "example.com"},
        {"WWW.Example.COM", "example.com"},
        {"www.www.example.com", "www.example.com"},  // one prefix only
        {"news.example.com", "news.example.com"},
        {"wwwexample.com", "wwwexample.com"},
        {"ww.example.com", "ww.example.com"},
        {"localhost", "localhost"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"www.", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SitePermissionStore::hostKey(c.host), c.key) << (c.host ? *c.host : "<none>");
}

TEST_F(SitePermissionStoreTest, DecisionsAreStoredUnderTheHostKeyOnly) {
    SitePermissionStore store(file());
    store.setDecision(allow, camera, "WWW.Example.com");
    EXPECT_EQ(written(), R"({"example.com":{"permissions":{"camera":"allow"}}})");

    EXPECT_EQ(store.decision(camera, "example.com"), allow);
    EXPECT_EQ(store.decision(camera, "www.example.com"), allow);
    EXPECT_EQ(store.decision(camera, "news.example.com"), std::nullopt);  // no inheritance
    EXPECT_EQ(store.decision(microphone, "example.com"), std::nullopt);
    EXPECT_EQ(store.decision(camera, std::nullopt), std::nullopt);

    store.setDecision(ask, popups, "example.com");
    EXPECT_EQ(store.decision(popups, "example.com"), ask);  // "ask" is stored, not dropped

    // Without a host nothing is written.
    store.setDecision(deny, javascript, "");
    store.setDecision(deny, javascript, std::nullopt);
    EXPECT_EQ(written(), R"({"example.com":{"permissions":{"camera":"allow","popups":"ask"}}})");
}

TEST_F(SitePermissionStoreTest, ZoomIsRemovedNearOne) {
    struct Case {
        std::optional<double> zoom;
        std::optional<double> stored;
    };
    const Case cases[] = {
        {1.25, 1.25},          {1.0004, std::nullopt}, {0.9991, std::nullopt}, {1.0, std::nullopt},
        {1.0011, 1.0011},      {0.9989, 0.9989},         {0.3, 0.3},             {std::nullopt, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        SitePermissionStore store(file());
        // Starts from a stored zoom, so an empty result proves that the second call removed it and
        // did not merely decline to store.
        store.setZoom(2.0, "example.com");
        store.setZoom(c.zoom, "example.com");
        EXPECT_EQ(store.zoom("example.com"), c.stored) << (c.zoom ? *c.zoom : -1);
        // 1.0004 and 0.9991 are 0.0004 and 0.0009 away from 1 and count as no zoom; 1.0011 and
        // 0.9989, both 0.0011 away, are kept. Without a zoom the whole entry goes, which leaves an
        // empty object.
        EXPECT_EQ(written(), c.stored ? R"({"example.com":{"pageZoom":)" + json::write(*c.stored) +
                                            R"(,"permissions":{}}})"
                                      : "{}")
            << (c.zoom ? *c.zoom : -1);
    }
}

TEST_F(SitePermissionStoreTest, EntriesWithoutDecisionsOrZoomAreRemoved) {
    SitePermissionStore store(file());
    store.setZoom(1.5, "example.com");
    store.setDecision(deny, javascript, "example.com");
    EXPECT_EQ(written(), R"({"example.com":{"pageZoom":1.5,"permissions":{"javascript":"deny"}}})");

    store.setZoom(std::nullopt, "example.com");  // the decision stays
    EXPECT_EQ(written(), R"({"example.com":{"permissions":{"javascript":"deny"}}})");

    store.setDecision(std::nullopt, javascript, "example.com");  // the last decision goes, and so does the site
    EXPECT_EQ(written(), "{}");

    store.setDecision(allow, popups, "a.org");
    store.setDecision(allow, popups, "b.org");
    // Removal goes through the same key, so the prefix and the capitals still reach a.org.
    store.removeSite("WWW.A.org");
    EXPECT_EQ(written(), R"({"b.org":{"permissions":{"popups":"allow"}}})");
}

TEST_F(SitePermissionStoreTest, RemovingAnUnknownSiteRewritesTheFileUnchanged) {
    SitePermissionStore store(file());
    store.setDecision(allow, popups, "b.org");
    const std::string before = written();
    // With the file gone, the text compared below can only come from a new write of what the store
    // holds in memory.
    fs::remove(file());
    store.removeSite("nowhere.example");
    EXPECT_EQ(written(), before);
}

TEST_F(SitePermissionStoreTest, ReadsTheFileAndKeepsUnknownCapabilities) {
    writeText(file(), R"({"example.com":{"permissions":{"camera":"deny","geolocation":"allow"},"pageZoom":0.8},)"
                      R"("other.org":{"permissions":{}}})");
    SitePermissionStore store(file());
    EXPECT_FALSE(store.store().recoveredFromCorruption());
    EXPECT_EQ(store.decision(camera, "example.com"), deny);
    EXPECT_EQ(store.zoom("example.com"), 0.8);

    store.setDecision(allow, microphone, "example.com");
    // geolocation is none of the four known permissions, yet it is written back, and other.org
    // keeps its empty entry because just the changed site is tidied.
    EXPECT_EQ(written(), R"({"example.com":{"pageZoom":0.8,"permissions":{"camera":"deny","geolocation":"allow",)"
                         R"("microphone":"allow"}},"other.org":{"permissions":{}}})");
}

TEST_F(SitePermissionStoreTest, UndecodableFilesAreSetAside) {
    // In turn: an unknown decision, no permissions object, a zoom that is no number, and a site
    // that is no object.
    const char* damaged[] = {
        R"({"example.com":{"permissions":{"camera":"block"}}})",
        R"({"example.com":{"pageZoom":1.5}})",
        R"({"example.com":{"permissions":{},"pageZoom":"big"}})",
        R"({"example.com":[]})",
    };
    for (const char* text : damaged) {
        test::ScratchFolder scratch("quarn-sites-damaged");
        writeText(scratch / "site-settings.json", text);
        SitePermissionStore store(scratch / "site-settings.json");
        EXPECT_TRUE(store.store().recoveredFromCorruption()) << text;
        EXPECT_TRUE(store.store().cached().empty()) << text;
        auto entries = scratch.entries();
        // The damaged file is renamed, not copied: nothing may remain under its old name.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].starts_with("site-settings.json.corrupt-")) << entries[0];
    }
}

TEST_F(SitePermissionStoreTest, PrivateStoreNeverWrites) {
    SitePermissionStore store(std::nullopt);
    store.setDecision(allow, camera, "example.com");
    store.setZoom(2.0, "example.com");
    EXPECT_EQ(store.decision(camera, "example.com"), allow);
    EXPECT_EQ(store.zoom("example.com"), 2.0);
    EXPECT_TRUE(scratch_.entries().empty());
}

}  // namespace
}  // namespace quarn
