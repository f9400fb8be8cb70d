/*
 * Drives the favorite command and the address bar in a test window whose environment is wired to a
 * synced library over a real mirror file. Records put into the mirror or the library must show in
 * the command's result and in the suggestions, and the command's effect must be readable from the
 * library.
 */
#include "sync/SyncedLibrary.hpp"

#include "library/AddressBarModel.hpp"
#include "library/HistoryStore.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::test {
namespace {

// A window whose environment answers favorites and past searches with a
// library over a real mirror.
class SyncedLibraryWindowTest : public CommandTest {
protected:
    SyncDatabase mirror{root / "sync.sqlite"};
    SyncedLibrary library{mirror};

    SyncedLibraryWindowTest() {
        // The environment gets the address of the fixture's own library, so the tests and the
        // window work on the same object.
        env.favoritesInUse = &library;
        env.searchHistoryInUse = &library;
    }
};

TEST_F(SyncedLibraryWindowTest, TheFavoriteCommandAddsAndRemovesThroughTheLibrary) {
    auto tab = open("https://a.example/page");
    tab->title = "A page";
    // The same page made a favorite on another device.
    mirror.storeRemote("favorites", "REMOTE",
                       *syncPayloadEncoder.encode(FavoriteItem{"REMOTE", false, 4, "Copy", "https://a.example/page"}),
                       10, 3, false, "r3");
    // The toggle goes by address: a record with another title already counts, so the first press
    // removes and the second adds. The new favorite starts at 0 because the removed one, at 4, no
    // longer counts.
    state->performCommand(CommandID::toggleFavorite);
    EXPECT_EQ(toast(), "Removed from Favorites");
    EXPECT_TRUE(library.favorites().empty());

    state->performCommand(CommandID::toggleFavorite);
    EXPECT_EQ(toast(), "Added to Favorites");
    const auto favorites = library.favorites();
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(favorites[0].title, "A page");
    EXPECT_EQ(favorites[0].url, "https://a.example/page");
    EXPECT_EQ(favorites[0].position, 0);
    EXPECT_EQ(env.syncRequests, (std::vector<double>{4, 4}));
}

TEST_F(SyncedLibraryWindowTest, TheAddressBarOffersPastSearchesFromTheLibrary) {
    context->history->waitUntilMirrorLoaded();
    AddressBarModel model{env.clock()};
    for (const char* query : {"Crème brûlée", "creme fraiche", "creme fraiche", "Crème", "bread"})
        library.recordSearch(query);
    const auto rows = [&](const std::string& typed) {
        model.isEditing = true;
        model.userTyped = true;
        model.text = typed;
        model.updateSuggestions(*state);
        std::vector<std::string> out;
        for (const auto& row : model.suggestions())
            if (row.kind == AddressSuggestion::Kind::pastSearch) out.push_back(row.value);
        return out;
    };
    // "Crème" folds to the typed text and is not offered; "creme fraiche" leads with two uses
    // against one.
    EXPECT_EQ(rows("creme"), (std::vector<std::string>{"creme fraiche", "Crème brûlée"}));

    SearchPreferences noHistory;
    noHistory.keepSearchHistory = false;
    library.storePreferences(noHistory);
    EXPECT_TRUE(rows("creme").empty());
}

}  // namespace
}  // namespace quarn::test
