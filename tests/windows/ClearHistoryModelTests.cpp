/*
 * Checks where each clearing range starts and what a clear then does to a window. The range tests
 * call static functions with a given time and zone. The other tests record visits, run
 * ClearHistoryModel::clear on a window's state, then read the entry count, the toast and the calls
 * noted by the fake data store. The current time is an argument throughout, so the results don't
 * depend on the computer's clock.
 */
#include "windows/presenters/ClearHistoryModel.hpp"

#include "app/ProfileContext.hpp"
#include "library/HistoryStore.hpp"
#include "support/FakeWebsiteDataStore.hpp"
#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

Date at(const char* iso) { return *parseISO8601(iso); }

TEST(ClearHistoryRange, StartsOfEachRangeOnBothSidesOfMidnight) {
    // Ranges 0 to 3 work out as the last hour, today, the last seven days and everything; a
    // missing start means no lower limit. Example for today: 22:30Z in December is 23:30 in Berlin
    // (UTC+1), and the 16th began there at 23:00Z on the 15th.
    const struct {
        const char* now;
        const char* zone;
        int range;
        std::optional<const char*> start;
    } cases[] = {
        // 23:30 in Berlin, still the 16th.
        {"2026-12-16T22:30:00Z", "Europe/Berlin", 0, "2026-12-16T21:30:00Z"},
        {"2026-12-16T22:30:00Z", "Europe/Berlin", 1, "2026-12-15T23:00:00Z"},
        {"2026-12-16T22:30:00Z", "Europe/Berlin", 2, "2026-12-09T22:30:00Z"},
        {"2026-12-16T22:30:00Z", "Europe/Berlin", 3, std::nullopt},
        // 00:30 in Berlin on the 17th: today began half an hour ago, after the last hour did.
        {"2026-12-16T23:30:00Z", "Europe/Berlin", 0, "2026-12-16T22:30:00Z"},
        {"2026-12-16T23:30:00Z", "Europe/Berlin", 1, "2026-12-16T23:00:00Z"},
        {"2026-12-16T23:30:00Z", "Europe/Berlin", 2, "2026-12-09T23:30:00Z"},
        {"2026-12-16T23:30:00Z", "Europe/Berlin", 3, std::nullopt},
        // Other zones: the day follows the zone, not the computer.
        {"2026-12-17T04:59:59Z", "America/New_York", 1, "2026-12-16T05:00:00Z"},
        {"2026-12-17T05:00:00Z", "America/New_York", 1, "2026-12-17T05:00:00Z"},
        {"2026-12-16T00:00:00Z", "UTC", 1, "2026-12-16T00:00:00Z"},
        // A day that starts in summer time and ends in winter time.
        {"2026-10-25T12:00:00Z", "Europe/Berlin", 1, "2026-10-24T22:00:00Z"},
        // Unknown values mean everything.
        {"2026-12-16T22:30:00Z", "UTC", 4, std::nullopt},
        {"2026-12-16T22:30:00Z", "UTC", -1, std::nullopt},
    };
    // The October row needs the offset that held at midnight, not the current one: 00:00 on the
    // 25th was UTC+2, hence 22:00Z, while the UTC+1 of 12:00Z would give 23:00Z.
    for (const auto& c : cases) {
        const auto start = ClearHistoryModel::rangeStart(c.range, at(c.now), c.zone);
        const auto expected = c.start ? std::optional(at(*c.start)) : std::nullopt;
        EXPECT_EQ(start, expected) << c.now << " " << c.zone << " range " << c.range;
    }
}

TEST(ClearHistoryRange, ExplanationNamesTheProfileOnlyWithSiteData) {
    EXPECT_EQ(ClearHistoryModel::explanation(true, "Work"),
              "You will be signed out of websites in the “Work” profile. This cannot be undone.");
    EXPECT_EQ(ClearHistoryModel::explanation(false, "Work"),
              "Only the list of visited pages is removed. This cannot be undone.");
}

class ClearHistoryTest : public CommandTest {
protected:
    // A refused visit makes ASSERT_TRUE leave only this helper: the test is marked failed but its
    // body goes on.
    void visit(const std::shared_ptr<ProfileContext>& profile, const std::string& address, Date when) {
        ASSERT_TRUE(profile->history->recordVisit(url(address), "", when));
    }
    // The recorded calls exist only on the fake type, so this works just for profiles whose store
    // is a FakeWebsiteDataStore.
    static FakeWebsiteDataStore& data(const std::shared_ptr<ProfileContext>& profile) {
        return *std::dynamic_pointer_cast<FakeWebsiteDataStore>(profile->dataStore);
    }
    // Still the 16th in UTC but 00:30 on the 17th in Berlin, so the zone passed to clear decides
    // what today covers.
    const Date now = at("2026-12-16T23:30:00Z");
};

TEST_F(ClearHistoryTest, LastHourRemovesRecentVisitsAndTheirSiteData) {
    visit(context, "https://old.example/", now - 2h);
    visit(context, "https://a.example/", now - 50min);
    visit(context, "https://b.example/", now - 1min);
    state->sheet = OverlaySheet::clearHistory;
    // Read after the visits, so that the comparison below measures the clear alone.
    const int revision = state->historyRevision();

    // The cut-off is 22:30Z: the visit at 21:30Z stays, those at 22:40Z and 23:29Z go. The
    // revision rises once for the whole clear, not once per entry.
    ClearHistoryModel::clear(*state, ClearHistoryModel::lastHour, true, now, "UTC");

    EXPECT_EQ(context->history->countEntries(), 1);
    EXPECT_EQ(state->historyRevision(), revision + 1);
    EXPECT_EQ(toast(), "2 history entries removed.");
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    EXPECT_EQ(data(context).removedSince, std::vector<Date>{now - 1h});
    EXPECT_EQ(data(context).removeAllCalls, 0);
}

TEST_F(ClearHistoryTest, AllHistoryTakesTheRemoveEverythingPath) {
    visit(context, "https://old.example/", now - 24h * 400);
    ClearHistoryModel::clear(*state, ClearHistoryModel::allHistory, true, now, "UTC");
    EXPECT_EQ(context->history->countEntries(), 0);
    // With no start there is no date to hand over, so the store gets one call to remove everything
    // and no dated removal.
    EXPECT_EQ(data(context).removeAllCalls, 1);
    EXPECT_TRUE(data(context).removedSince.empty());
    EXPECT_EQ(toast(), "1 history entries removed.");
}

TEST_F(ClearHistoryTest, WithoutSiteDataTheDataStoreIsLeftAlone) {
    // One range without a start and one with, because the two reach the data store through
    // different calls when site data is included.
    ClearHistoryModel::clear(*state, ClearHistoryModel::allHistory, false, now, "UTC");
    ClearHistoryModel::clear(*state, ClearHistoryModel::today, false, now, "UTC");
    EXPECT_EQ(data(context).removeAllCalls, 0);
    EXPECT_TRUE(data(context).removedSince.empty());
}

TEST_F(ClearHistoryTest, AnEmptyHistoryStillTellsTheCount) {
    ClearHistoryModel::clear(*state, ClearHistoryModel::lastSevenDays, false, now, "UTC");
    EXPECT_EQ(toast(), "0 history entries removed.");
}

TEST_F(ClearHistoryTest, ShortlyAfterMidnightTodayRemovesLessThanTheLastHour) {
    visit(context, "https://before-midnight.example/", at("2026-12-16T22:50:00Z"));  // 23:50 in Berlin
    visit(context, "https://after-midnight.example/", at("2026-12-16T23:10:00Z"));   // 00:10 in Berlin
    // Today began at 23:00Z, so only the visit at 23:10Z goes. The last hour began at 22:30Z and
    // then takes the one at 22:50Z. In reverse order the first clear would remove both and leave
    // nothing for the second.
    ClearHistoryModel::clear(*state, ClearHistoryModel::today, false, now, "Europe/Berlin");
    EXPECT_EQ(toast(), "1 history entries removed.");
    ClearHistoryModel::clear(*state, ClearHistoryModel::lastHour, false, now, "Europe/Berlin");
    EXPECT_EQ(toast(), "1 history entries removed.");
    EXPECT_EQ(context->history->countEntries(), 0);
}

TEST_F(ClearHistoryTest, APrivateWindowClearsOnlyItsOwnHistoryAndData) {
    auto privateContext = ProfileContext::openPrivate(*context, dataStores);
    auto privateWindow = makeWindow(privateContext);
    visit(context, "https://ordinary.example/", now - 1min);
    visit(privateContext, "https://private.example/", now - 1min);

    ClearHistoryModel::clear(*privateWindow, ClearHistoryModel::allHistory, true, now, "UTC");

    EXPECT_EQ(privateContext->history->countEntries(), 0);
    EXPECT_EQ(context->history->countEntries(), 1);
    EXPECT_EQ(data(privateContext).removeAllCalls, 1);
    EXPECT_EQ(data(context).removeAllCalls, 0);
    EXPECT_EQ(privateWindow->toast(), "1 history entries removed.");
    // The toast goes to the window whose state was passed to clear; the ordinary window shows
    // none.
    EXPECT_FALSE(state->toast());
}

}  // namespace
