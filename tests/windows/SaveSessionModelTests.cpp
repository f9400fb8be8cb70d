#include "windows/presenters/SaveSessionModel.hpp"

#include "base/LocaleFormat.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/SessionStore.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace quarn;
using namespace quarn::test;

namespace {

SessionSnapshot snapshotOf(std::initializer_list<int> tabsPerWindow) {
    SessionSnapshot snapshot;
    for (int count : tabsPerWindow) {
        WindowSnapshot window;
        for (int i = 0; i < count; ++i) {
            TabSnapshot tab;
            tab.id = Uuid::random();
            tab.url = "https://example.com/" + std::to_string(i);
            window.tabs.push_back(tab);
        }
        snapshot.windows.push_back(window);
    }
    return snapshot;
}

TEST(SaveSessionText, ProposedNameAndCounts) {
    const Date moment = *parseISO8601("2026-12-16T21:05:00Z");
    EXPECT_EQ(SaveSessionModel::proposedName(moment), "Session of " + formatAbbreviatedDateShortTime(moment));
    EXPECT_EQ(SaveSessionModel::countsText(snapshotOf({2, 1})),
              "2 windows and 3 tabs will be saved. Private windows are never included.");
    EXPECT_EQ(SaveSessionModel::countsText(snapshotOf({})),
              "0 windows and 0 tabs will be saved. Private windows are never included.");
}

class SaveSessionTest : public CommandTest {
protected:
    ScratchFolder sessions{"quarn-sessions"};
    SessionStore store{sessions.path()};
};

TEST_F(SaveSessionTest, SavesUnderTheNameOrTheStoresDefault) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"  Trip planning ", "Trip planning"}, {"   ", "Untitled session"}, {"", "Untitled session"}};
    for (const auto& c : cases) {
        state->sheet = OverlaySheet::saveSession;
        state->toast = std::nullopt;
        SaveSessionModel::save(*state, store, c.typed, snapshotOf({2}));
        EXPECT_EQ(toast(), "Session saved.");
        EXPECT_EQ(state->sheet(), OverlaySheet::none);
        const auto named = store.namedSessions();
        EXPECT_TRUE(std::ranges::any_of(named, [&](const NamedSession& s) { return s.name == c.stored; })) << c.typed;
    }
}

TEST_F(SaveSessionTest, AFileWhereTheFolderBelongsIsReportedAndTheSheetCloses) {
    std::ofstream(sessions / "Saved") << "not a folder";
    state->sheet = OverlaySheet::saveSession;
    SaveSessionModel::save(*state, store, "Kept", snapshotOf({1}));
    EXPECT_EQ(toast(), "The session could not be saved.");
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    EXPECT_TRUE(store.namedSessions().empty());
}

}  // namespace
