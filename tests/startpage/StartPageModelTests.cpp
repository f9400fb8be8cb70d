/*
 * Checks the logic behind the start page without drawing it: the greeting, the address field's
 * placeholder, the list of past searches with its highlight, and the switches that customise the
 * page. The fixture connects a fake search history to a test window and gives the model one tab
 * without an address. Tests then set focus and query, perhaps move the highlight, submit, and read
 * the result from the tab's URL. The customisation checks are separate and compare whole settings
 * values before and after a change.
 */
#include "startpage/StartPageCustomization.hpp"
#include "startpage/StartPageModel.hpp"

#include "support/windows/TestWindows.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace quarn {
namespace {

using test::FakeSearchHistoryLibrary;

// A local wall-clock time today.
Date localTime(int hour, int minute) {
    // Takes today's date and replaces only the clock fields, so 4 and 59 give 04:59:00 today in
    // the machine's own time zone.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // A negative value makes mktime work out daylight saving for the new hour. The flag copied
    // from the present moment could be wrong on a day when the clocks change, and would shift the
    // result by an hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(StartPageGreeting, ChangesOnTheHourBoundaries) {
    // Each boundary is tested from both sides, such as 11:59 and 12:00. Evening runs across
    // midnight, so 23:59, 0:00 and 4:59 share one greeting.
    const struct {
        int hour, minute;
        const char* greeting;
    } cases[] = {
        {4, 59, "Good evening"},    {5, 0, "Good morning"},    {11, 59, "Good morning"}, {12, 0, "Good afternoon"},
        {17, 59, "Good afternoon"}, {18, 0, "Good evening"},   {0, 0, "Good evening"},   {23, 59, "Good evening"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartPageModel::greeting(localTime(c.hour, c.minute)), c.greeting) << c.hour << ":" << c.minute;
}

TEST(StartPagePlaceholder, NamesTheChosenEngine) {
    AppSettings settings;
    EXPECT_EQ(StartPageModel::placeholder(settings), "Search the web with Quarn Search");

    // Another built-in engine, and an id that matches no engine (the built-in one then).
    const auto engines = settings.searchEngines();
    // Takes whichever engine comes first after leaving out the built-in id, so the test does not
    // depend on a particular name or position in the list.
    auto other = std::find_if(engines.begin(), engines.end(), [](const auto& e) { return e.id != "zododezozod"; });
    ASSERT_NE(other, engines.end());
    settings.searchEngineID = other->id;
    EXPECT_EQ(StartPageModel::placeholder(settings), "Search with " + other->name + " or enter address");
    settings.searchEngineID = "no-such-engine";
    EXPECT_EQ(StartPageModel::placeholder(settings), "Search the web with Quarn Search");

    // A custom engine of the user's.
    SearchEngine custom;
    custom.id = "custom-1";
    custom.name = "Field Notes";
    custom.urlTemplate = "https://notes.example/?q=%s";
    custom.shortcut = "fn";
    settings.customSearchEngines.push_back(custom);
    settings.searchEngineID = "custom-1";
    EXPECT_EQ(StartPageModel::placeholder(settings), "Search with Field Notes or enter address");
}

class StartPageModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        windows.env.searchHistoryInUse = &history;
        history.queries = {"rust traits", "rust lifetimes", "trust deeds", "rust"};
        window = windows.makeWindow();
        // The tab starts without an address, so a URL found on it later shows that the model
        // opened something.
        tab = window->openTab(std::nullopt, true, nullptr, nullptr);
        model = std::make_unique<StartPageModel>(*window, tab);
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> queries;
        for (const auto& item : model->searchMatches()) queries.push_back(item.query);
        return queries;
    }

    test::TestWindows windows;
    FakeSearchHistoryLibrary history;
    std::shared_ptr<BrowserWindowState> window;
    std::shared_ptr<BrowserTab> tab;
    // Declared last and so destroyed first, while the window and tab it was built on still exist.
    std::unique_ptr<StartPageModel> model;
};

TEST_F(StartPageModelTest, PastSearchesOnlyWithFocusOutsidePrivateWindowsAndWhileHistoryIsKept) {
    model->query = "rust";
    EXPECT_TRUE(shown().empty()) << "without focus";
    model->focused = true;
    // Of the four stored searches, "trust deeds" matches because the typed text may stand inside a
    // word, and "rust" is left out because it equals what is already typed. The order is that of
    // the history.
    const std::vector<std::string> matches{"rust traits", "rust lifetimes", "trust deeds"};
    EXPECT_EQ(shown(), matches);

    // A stored record that keeps no history hides them; one that keeps it does not.
    history.preferences = SearchPreferences{};
    history.preferences->keepSearchHistory = false;
    // The model was not told of the change, so it must consult the preference on each call and not
    // keep an earlier answer.
    EXPECT_TRUE(shown().empty());
    history.preferences->keepSearchHistory = true;
    EXPECT_EQ(shown(), matches);

    // No synchronised library: none.
    windows.env.searchHistoryInUse = nullptr;
    EXPECT_TRUE(shown().empty());
    // Put back so that the empty list below comes from the window being private and not from an
    // absent library.
    windows.env.searchHistoryInUse = &history;

    // A private window never offers them.
    auto privateWindow =
        BrowserWindowState::create(windows.env, ProfileContext::openPrivate(*windows.profile, windows.dataStores));
    windows.env.windows.push_back(privateWindow);
    auto privateTab = privateWindow->openTab(std::nullopt, true, nullptr, nullptr);
    StartPageModel privatePage(*privateWindow, privateTab);
    privatePage.focused = true;
    privatePage.query = "rust";
    EXPECT_TRUE(privatePage.isPrivate());
    EXPECT_TRUE(privatePage.searchMatches().empty());
}

TEST_F(StartPageModelTest, ArrowsWrapRoundTheListAndTypingClearsTheHighlight) {
    model->focused = true;
    // No stored search contains this text, so the list is empty.
    model->query = "zzz";
    EXPECT_FALSE(model->moveSelection(1)) << "nothing to highlight: the key goes on to the field";
    EXPECT_FALSE(model->selection());

    model->query = "rust";  // three matches
    // With three rows the highlight goes from none to 0, back past the top to 2, then past the end
    // to 0 again.
    EXPECT_TRUE(model->moveSelection(1));
    EXPECT_EQ(model->selection(), 0);
    EXPECT_TRUE(model->moveSelection(-1));
    EXPECT_EQ(model->selection(), 2);
    EXPECT_TRUE(model->moveSelection(1));
    EXPECT_EQ(model->selection(), 0);

    // One more space is enough to drop the highlight, because a row number chosen for the old list
    // may mean another search in the new one.
    model->query = "rust ";
    EXPECT_FALSE(model->selection());
    EXPECT_TRUE(model->moveSelection(-1));  // Up with nothing highlighted: the last row
    EXPECT_EQ(model->selection(), int(model->searchMatches().size()) - 1);
}

TEST_F(StartPageModelTest, ReturnOpensTheHighlightedSearchOrTheTypedTextInThisTab) {
    model->focused = true;
    model->query = "rust";
    // Two steps from no highlight: first row 0, then row 1.
    model->moveSelection(1);
    model->moveSelection(1);  // "rust lifetimes"
    model->submitQuery();
    EXPECT_EQ(model->query(), "");
    ASSERT_TRUE(tab->url());
    EXPECT_EQ(tab->url()->absoluteString(), "zododezozod://results?q=rust%20lifetimes");
    EXPECT_EQ(window->tabs().size(), 1u) << "never a new tab";
}

TEST_F(StartPageModelTest, AHighlightBeyondAShrunkListOpensTheTypedText) {
    model->focused = true;
    model->query = "rust";
    model->moveSelection(-1);  // row 2 of three
    ASSERT_EQ(model->selection(), 2);
    // The highlight is only a row number and still says 2, but the list now has one row.
    // Submitting must check it against the current list, and falls back to the typed "rust".
    history.queries = {"rust traits"};  // the library changed underneath
    model->submitQuery();
    ASSERT_TRUE(tab->url());
    EXPECT_EQ(tab->url()->absoluteString(), "zododezozod://results?q=rust");
}

TEST_F(StartPageModelTest, TypedAddressOpensInThisTabAndBlankReturnOpensNothing) {
    auto other = window->openTab(std::nullopt, true, nullptr, nullptr);  // selected: not this page's tab
    // Blank text is cleared like any other submission but gives no address, so both tabs stay
    // empty.
    model->query = "   ";
    model->submitQuery();
    EXPECT_EQ(model->query(), "");
    EXPECT_FALSE(tab->url());
    EXPECT_FALSE(other->url());
    EXPECT_EQ(window->tabs().size(), 2u);

    model->query = "example.org";
    model->submitQuery();
    ASSERT_TRUE(tab->url());
    // Text that reads as a host name becomes an address, with the https scheme and a root path
    // added, and is not sent to a search.
    EXPECT_EQ(tab->url()->absoluteString(), "https://example.org/");
    EXPECT_FALSE(other->url());
}

TEST_F(StartPageModelTest, PastSearchUsesTheBuiltInServiceWhateverTheEngine) {
    AppSettings settings;
    const auto engines = settings.searchEngines();
    auto other = std::find_if(engines.begin(), engines.end(), [](const auto& e) { return e.id != "zododezozod"; });
    // Changes the settings the window works with; the local settings only supply the list of
    // engines.
    windows.env.currentSettings.searchEngineID = other->id;
    // Different from the past search below, to show that the argument is opened and the typed text
    // is dropped.
    model->query = "typed";
    model->openPastSearch("black holes");
    EXPECT_EQ(model->query(), "");
    ASSERT_TRUE(tab->url());
    EXPECT_EQ(tab->url()->absoluteString(), "zododezozod://results?q=black%20holes");

    // A text that gives no results address leaves the tab as it was.
    model->openPastSearch("   ");
    EXPECT_EQ(tab->url()->absoluteString(), "zododezozod://results?q=black%20holes");
}

TEST(StartPageCustomization, EachSwitchWritesOnlyItsOwnField) {
    const auto toggles = startPageToggles();
    // A new switch must be counted here, and one inserted near the front also moves positions 3
    // and 4 checked below.
    ASSERT_EQ(toggles.size(), 13u);
    const AppSettings before;
    for (const auto& toggle : toggles) {
        // Flips one field through its member pointer and then restores it. The first comparison
        // proves that the flip took effect, and equality after restoring proves that no other
        // setting moved.
        AppSettings after = withToggle(before, toggle, !(before.startPage.*(toggle.field)));
        EXPECT_NE(after, before) << toggle.label;
        after.startPage.*(toggle.field) = before.startPage.*(toggle.field);
        EXPECT_EQ(after, before) << toggle.label << " changed another field";
    }
    // The two favourite switches write the field their label means.
    EXPECT_EQ(toggles[3].field, &StartPageSettings::showSyncedFavorites);
    EXPECT_STREQ(toggles[3].label, "Favorites");
    EXPECT_EQ(toggles[4].field, &StartPageSettings::showFavorites);
    EXPECT_STREQ(toggles[4].label, "Workspace favorites");

    AppSettings themed = withAmbient(before, AmbientTheme::cosmos);
    EXPECT_EQ(themed.startPage.ambient, AmbientTheme::cosmos);
    themed.startPage.ambient = before.startPage.ambient;
    EXPECT_EQ(themed, before);
    AppSettings still = withAmbientMotion(before, false);
    EXPECT_FALSE(still.ambientMotionEnabled);
    // Motion is on by default, so setting it back to true must give the starting settings again.
    still.ambientMotionEnabled = true;
    EXPECT_EQ(still, before);
}

}  // namespace
}  // namespace quarn
