/*
 * Drives the model behind the address bar's suggestion list with real bookmark and history stores,
 * a fake library of past searches and a clock moved by hand. A typical test stores some data, then
 * calls rows(), which marks the text as typed, rebuilds the list at once and returns it as lines
 * of text to compare. The editing and typed flags have to be set before an update, or the list
 * stays empty. Further tests work on the same model to check the highlight, what choosing a row
 * does to the window's tabs, and the delayed update.
 */
#include "library/AddressBarModel.hpp"

#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::test {
namespace {

using Kind = AddressSuggestion::Kind;

// Gives each kind a short word for the expected lines. There is no default branch, so compilers
// that check switches over enums can point out a kind added later.
std::string kindName(Kind kind) {
    switch (kind) {
    case Kind::tab: return "tab";
    case Kind::search: return "search";
    case Kind::pastSearch: return "past";
    case Kind::address: return "address";
    case Kind::history: return "history";
    case Kind::bookmark: return "bookmark";
    }
    // Reached only by a value outside the named kinds. Without it the function could run off its
    // end, which is undefined for a function that returns a value.
    return "?";
}

// GoogleTest builds a new fixture for each test, so the model, past searches and bookmark times
// start afresh every time.
class AddressBarModelTest : public CommandTest {
protected:
    // Its read counter lets a test tell a library that was never asked from one whose answers were
    // dropped.
    FakeSearchHistoryLibrary pastSearches;
    // Built from the clock in the base class, which exists before this member does. Delayed
    // updates run when a test advances that clock.
    AddressBarModel model{env.clock()};
    // Moves on one second per bookmark, so no two share a time and their order in a search is
    // fixed.
    int64_t bookmarkTime = 1'700'000'000;

    AddressBarModelTest() {
        // Waits for the history to be loaded, so that visits recorded by a test and the searches
        // after them do not race with the loading.
        context->history->waitUntilMirrorLoaded();
        env.searchHistoryInUse = &pastSearches;
    }

    // Newer bookmarks come first in a search.
    void bookmark(const std::string& title, const std::string& address) {
        // A random id makes each call add a separate bookmark, even for a repeated title or
        // address. The time is raised before use, so the first bookmark gets 1,700,000,001.
        context->bookmarks->upsert(Bookmark{Uuid::random().toString(), std::nullopt, false, title, address, {}, 0,
                                            Date{std::chrono::seconds(++bookmarkTime)}});
    }
    // Visits are one minute apart, counted forward from the clock's present time. An address with
    // more visits therefore also has the later last visit: 8 visits end at seven minutes, 1 visit
    // at zero.
    void visit(const std::string& address, const std::string& title, int times = 1) {
        for (int i = 0; i < times; ++i)
            context->history->recordVisit(url(address), title, env.now() + std::chrono::minutes(i));
    }
    // Opened without being selected, because the selected tab gets no row of its own in the list.
    std::shared_ptr<BrowserTab> tab(const std::string& address, const std::string& title) {
        auto made = open(address, false);
        made->title = title;
        return made;
    }
    // Only sets the state that typing leaves behind. The list does not change until
    // updateSuggestions or scheduleUpdate is called.
    void type(const std::string& text) {
        model.isEditing = true;
        model.userTyped = true;
        model.text = text;
    }
    // The rows for the text, as "kind title | subtitle | value".
    std::vector<std::string> rows(const std::string& text, BrowserWindowState* window = nullptr) {
        type(text);
        // Builds the list immediately, without the pause that scheduleUpdate waits for. A null
        // window stands for the fixture's own.
        model.updateSuggestions(window ? *window : *state);
        return shown();
    }
    // Row ids and tab ids are left out of the text, so tests that care about them look at the
    // model's rows directly.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& row : model.suggestions())
            out.push_back(kindName(row.kind) + " " + row.title + " | " + row.subtitle + " | " + row.value);
        return out;
    }
};

TEST_F(AddressBarModelTest, NothingIsBuiltBeforeTypingOrForBlankText) {
    bookmark("Example", "https://example.com/");
    pastSearches.queries = {"example things"};
    model.isEditing = true;
    model.text = "example";
    model.updateSuggestions(*state);  // focus just taken: nothing typed yet
    EXPECT_TRUE(model.suggestions().empty());
    EXPECT_FALSE(model.showsSuggestions());

    EXPECT_TRUE(rows(" \t ").empty());
    // Still zero after both attempts, so neither untyped nor blank text reaches the past searches
    // at all.
    EXPECT_EQ(pastSearches.reads, 0);

    EXPECT_FALSE(rows("example").empty());
    EXPECT_TRUE(model.showsSuggestions());
    // Leaving the editing state is enough: the next update empties a list that was showing,
    // although the text is unchanged.
    model.isEditing = false;
    model.updateSuggestions(*state);
    EXPECT_TRUE(model.suggestions().empty());
}

TEST_F(AddressBarModelTest, FirstRowIsTheAddressOrTheSearchNamedAfterTheEngineOfItsHost) {
    struct Case {
        std::string engineID;
        std::string typed;
        std::string expected;
    };
    SearchEngine ownGoogle{"mine", "My Google", "https://www.google.com/custom?q=%s", "mg"};
    env.currentSettings.customSearchEngines = {ownGoogle};
    const Case cases[] = {
        {"zododezozod", "example.com", "address https://example.com/ | Open address | example.com"},
        {"zododezozod", "  black holes ", "search black holes | Search with Quarn Search | black holes"},
        // A keyword picks another engine: named after the engine its address points at.
        {"zododezozod", "w black holes", "search w black holes | Search with Wikipedia | w black holes"},
        // The default engine shares its host with a built-in one listed first.
        {"mine", "black holes", "search black holes | Search with Google | black holes"},
        {"duckduckgo", "black holes", "search black holes | Search with DuckDuckGo | black holes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        env.currentSettings.searchEngineID = c.engineID;
        model.reset();  // an equal list would keep the shown subtitle
        EXPECT_EQ(rows(c.typed), std::vector<std::string>{c.expected});
    }
}

// At most three past searches are taken, in the library's order. "Cat Videos" repeats "cat videos"
// apart from case and uses up no place, so "cat food" still gets in as the third, while "cat toys"
// and "cat beds" are cut off.
TEST_F(AddressBarModelTest, PastSearchesComeAfterTheFirstRowOnceEach) {
    pastSearches.queries = {"cats", "cat videos", "Cat Videos", "cat food", "cat toys", "cat beds"};
    EXPECT_EQ(rows("cat"), (std::vector<std::string>{
                               "search cat | Search with Quarn Search | cat",
                               "past cats | Search again | cats",
                               "past cat videos | Search again | cat videos",
                               "past cat food | Search again | cat food",  // "Cat Videos" shown once
                           }));
    // The queries are still in the library here; switching off the preference alone hides them.
    pastSearches.preferences = SearchPreferences{};
    pastSearches.preferences->keepSearchHistory = false;
    EXPECT_EQ(rows("cat").size(), 1u);

    // The preferences are cleared as well, so that the absent library is the only reason left for
    // having no past searches.
    env.searchHistoryInUse = nullptr;  // no synchronised library yet
    pastSearches.preferences.reset();
    EXPECT_EQ(rows("cat").size(), 1u);
}

TEST_F(AddressBarModelTest, TabRowsOnlyWhileTheListHasAtMostThreeRows) {
    struct Case {
        std::vector<std::string> past;
        std::string typed;
        size_t tabRows;
    };
    // Five matching tabs are more than any case admits, so the row rule decides the number and not
    // the supply of tabs.
    for (int i = 0; i < 5; ++i) tab("https://mail" + std::to_string(i) + ".example/", "Mail " + std::to_string(i));
    const Case cases[] = {
        {{}, "mail", 3},                                            // first row + 3 tabs
        {{"mail a", "mail b"}, "mail", 1},                          // first row + 2 past + 1 tab
        {{"mail a", "mail b", "mail c"}, "mail", 0},                // already 4 rows
    };
    // The rule is applied before each tab is added: starting from one row, tabs bring the list to
    // 2, 3 and 4 rows, and the fourth tab finds it full. With two past searches it starts at 3, so
    // one tab fits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.past.size());
        pastSearches.queries = c.past;
        const auto list = rows(c.typed);
        EXPECT_EQ(std::ranges::count_if(model.suggestions(), [](auto& r) { return r.kind == Kind::tab; }),
                  static_cast<long>(c.tabRows));
        // Four is a limit for adding tabs, not for the whole list: bookmarks and history can still
        // follow and make it longer.
        EXPECT_LE(list.size(), 4u);
    }
}

// The guide is open in another tab, so its bookmark and its visit are both dropped. The selected
// tab neither gets a row nor hides its address, so the news bookmark stays. A visit without a
// title shows its address in place of one.
TEST_F(AddressBarModelTest, TabRowsSkipTheSelectedTabAndHideTheirAddressesFromLaterRows) {
    auto current = open("https://news.example/", true);
    auto other = tab("https://docs.example/guide", "Guide");
    bookmark("Docs bookmark", "https://docs.example/guide");
    bookmark("News bookmark", "https://news.example/");
    visit("https://docs.example/guide", "Guide");
    visit("https://docs.example/other", "");
    EXPECT_EQ(rows("example"), (std::vector<std::string>{
                                   "search example | Search with Quarn Search | example",
                                   "tab Guide | Switch to tab | https://docs.example/guide",
                                   "bookmark News bookmark | https://news.example/ | https://news.example/",
                                   "history https://docs.example/other | https://docs.example/other | "
                                   "https://docs.example/other",
                               }));
    // The row carries the tab's id, which choosing it needs in order to switch to that very tab.
    EXPECT_EQ(model.suggestions()[1].tabID, other->id);
}

// The first row and three past searches already make four, so the tab is not listed. Its address
// still counts as taken, which keeps out both the bookmark and the visit and leaves the list at
// four.
TEST_F(AddressBarModelTest, TabLeftOutByTheRowRuleStillHidesItsAddress) {
    pastSearches.queries = {"mail a", "mail b", "mail c"};
    tab("https://mail.example/", "Mail");
    bookmark("Mail", "https://mail.example/");
    visit("https://mail.example/", "Mail");
    const auto list = rows("mail");
    EXPECT_EQ(list.size(), 4u);  // first row and three past searches
    for (const auto& row : model.suggestions()) EXPECT_NE(row.value, "https://mail.example/");
}

// Up to three bookmarks and four history rows are shown. Recipe 4 has 20 visits, the most of all,
// yet gives no history row and takes none of the four places, because its bookmark is listed
// already.
TEST_F(AddressBarModelTest, BookmarkAndHistoryCapsAndDeduplication) {
    for (int i = 0; i < 5; ++i) bookmark("Recipe " + std::to_string(i), "https://r" + std::to_string(i) + ".example/");
    // The visit counts fall from 8 for h0 to 1 for h7, which fixes the order of the history rows
    // and leaves out h4 to h7.
    for (int i = 0; i < 8; ++i) visit("https://h" + std::to_string(i) + ".example/recipes", "Recipes " + std::to_string(i), 8 - i);
    visit("https://r4.example/", "Recipe 4", 20);  // bookmarked too: shown once, as a bookmark
    const auto list = rows("recipe");
    EXPECT_EQ(list, (std::vector<std::string>{
                        "search recipe | Search with Quarn Search | recipe",
                        "bookmark Recipe 4 | https://r4.example/ | https://r4.example/",
                        "bookmark Recipe 3 | https://r3.example/ | https://r3.example/",
                        "bookmark Recipe 2 | https://r2.example/ | https://r2.example/",
                        "history Recipes 0 | https://h0.example/recipes | https://h0.example/recipes",
                        "history Recipes 1 | https://h1.example/recipes | https://h1.example/recipes",
                        "history Recipes 2 | https://h2.example/recipes | https://h2.example/recipes",
                        "history Recipes 3 | https://h3.example/recipes | https://h3.example/recipes",
                    }));

    // The stores are unchanged, so the settings alone remove both groups and only the search row
    // remains.
    env.currentSettings.suggestFromBookmarks = false;
    env.currentSettings.suggestFromHistory = false;
    EXPECT_EQ(rows("recipe").size(), 1u);
}

// Duplicates are dropped among the rows after the first. The first row has the very same value
// here, yet the bookmark is still listed below it.
TEST_F(AddressBarModelTest, TheFirstRowDoesNotHideABookmarkOfTheSameAddress) {
    bookmark("Example", "https://example.com/");
    EXPECT_EQ(rows("https://example.com/"),
              (std::vector<std::string>{"address https://example.com/ | Open address | https://example.com/",
                                        "bookmark Example | https://example.com/ | https://example.com/"}));
}

// The bookmark was saved through the ordinary profile and still appears, so the private window
// reads those bookmarks too. The visit and the past search match "mail" as well but must not show.
TEST_F(AddressBarModelTest, PrivateWindowGetsBookmarksAndTabsButNoHistoryOrPastSearches) {
    bookmark("Mail bookmark", "https://mail.example/");
    visit("https://mail.example/inbox", "Inbox");
    pastSearches.queries = {"mail server"};
    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    // Left unselected so that it can become a tab row. It has no title, so the row is named after
    // its host.
    privateWindow->openTab(url("https://webmail.example/"), false, nullptr, nullptr);
    // A blank tab takes the selection, which would otherwise hide nothing but could keep the
    // webmail tab out of the list.
    privateWindow->openTab(std::nullopt, true, nullptr, nullptr);
    EXPECT_EQ(rows("mail", privateWindow.get()),
              (std::vector<std::string>{
                  "search mail | Search with Quarn Search | mail",
                  "tab webmail.example | Switch to tab | https://webmail.example/",
                  "bookmark Mail bookmark | https://mail.example/ | https://mail.example/",
              }));
    // The past searches are not even read for a private window, rather than being read and then
    // filtered out.
    EXPECT_EQ(pastSearches.reads, 0);
}

TEST_F(AddressBarModelTest, AListDifferingOnlyInSubtitlesKeepsTheShownRowsAndHighlight) {
    bookmark("Example", "https://example.com/");
    rows("example");
    model.moveSelection(+1);
    const auto ids = model.suggestions()[1].id;
    int changes = 0;
    // Counts replacements of the list. Registering does not count as one, since the total is still
    // zero after the next update.
    model.suggestions.observe([&](auto&) { ++changes; });

    // Another default engine: only the search row's subtitle differs.
    env.currentSettings.searchEngineID = "duckduckgo";
    model.updateSuggestions(*state);  // search row now names DuckDuckGo
    EXPECT_EQ(changes, 0);
    // The subtitle still names the former engine: an update that would change subtitles alone is
    // dropped completely, so the rows do not shift under the highlight.
    EXPECT_EQ(model.suggestions()[0].subtitle, "Search with Quarn Search");
    EXPECT_EQ(model.suggestions()[1].id, ids);
    EXPECT_EQ(model.selection(), std::optional<size_t>(0));

    bookmark("Example 2", "https://example.org/");
    model.updateSuggestions(*state);
    // An added row is a real difference: the list is replaced once, and the highlight is cleared
    // because its position may now mean another row.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.selection(), std::nullopt);
}

TEST_F(AddressBarModelTest, MoveSelectionWraps) {
    struct Case {
        std::optional<size_t> from;
        int delta;
        std::optional<size_t> to;
    };
    bookmark("Example", "https://example.com/");
    bookmark("Example 2", "https://example.org/");
    rows("example");
    // The table's positions hold only for three rows, 0 to 2, so the test stops here if the list
    // has another length.
    ASSERT_EQ(model.suggestions().size(), 3u);
    // With no highlight, a positive step goes to the first row, and a negative or zero step to the
    // last. From row 2 a step of +1 wraps to 0, and from row 0 a step of -1 wraps to 2.
    const Case cases[] = {
        {std::nullopt, +1, 0}, {std::nullopt, -1, 2}, {std::nullopt, 0, 2},
        {0, +1, 1},            {2, +1, 0},            {0, -1, 2},
    };
    for (const auto& c : cases) {
        model.selection = c.from;
        model.moveSelection(c.delta);
        // Prints 99 for a start without a highlight, a number no row of this list can have.
        EXPECT_EQ(model.selection(), c.to) << "from " << c.from.value_or(99) << " by " << c.delta;
    }
    model.reset();
    // The list is empty now, so there is no row to wrap to and the highlight has to stay unset.
    model.moveSelection(+1);
    EXPECT_EQ(model.selection(), std::nullopt);
}

TEST_F(AddressBarModelTest, ChoosePerKind) {
    auto current = open("https://start.example/", true);
    auto other = tab("https://other.example/", "Other");
    const int focusBefore = state->pageFocusRequest();

    // Types some text before each choice, so the checks afterwards show that choosing cleared it
    // and ended editing, whatever the kind.
    auto choose = [&](Kind kind, std::string value, std::optional<Uuid> tabID = std::nullopt) {
        type("typed");
        AddressSuggestion suggestion;
        suggestion.kind = kind;
        suggestion.value = std::move(value);
        suggestion.tabID = tabID;
        model.choose(suggestion, *state);
        EXPECT_EQ(model.text(), "");
        EXPECT_FALSE(model.isEditing());
        EXPECT_FALSE(model.showsSuggestions());
    };

    choose(Kind::tab, "https://other.example/", other->id);
    EXPECT_EQ(state->selectedTabID(), other->id);
    EXPECT_EQ(state->tabs().size(), 2u);

    // The tab went away in the meantime: its address opens in the current tab.
    state->selectTab(current);
    auto gone = tab("https://gone.example/", "Gone");
    // Kept before closing, so the row chosen next carries the id of a tab that is no longer in the
    // window.
    const auto goneID = gone->id;
    state->closeTab(gone);
    choose(Kind::tab, "https://gone.example/", goneID);
    EXPECT_EQ(state->selectedTabID(), current->id);
    EXPECT_EQ(current->url()->absoluteString(), "https://gone.example/");

    choose(Kind::bookmark, "https://bookmark.example/");
    EXPECT_EQ(current->url()->absoluteString(), "https://bookmark.example/");
    choose(Kind::search, "black holes");
    EXPECT_EQ(current->url()->absoluteString(), "zododezozod://results?q=black%20holes");

    // A past search uses the built-in results page whatever the default engine.
    env.currentSettings.searchEngineID = "duckduckgo";
    choose(Kind::pastSearch, "dark matter");
    EXPECT_EQ(current->url()->absoluteString(), "zododezozod://results?q=dark%20matter");
    // The same text as in the past search above, which is not an address, now goes to the default
    // engine. The kind of the row makes the difference, not its value.
    choose(Kind::history, "dark matter");
    EXPECT_EQ(current->url()->host(), "duckduckgo.com");
    EXPECT_EQ(state->tabs().size(), 2u);
    // Six rows were chosen above, and each choice asks once for the focus to move to the page,
    // including the one that only switched tabs.
    EXPECT_EQ(state->pageFocusRequest(), focusBefore + 6);
}

TEST_F(AddressBarModelTest, UpdatesWaitForAPauseInTyping) {
    bookmark("Example", "https://example.com/");
    type("exa");
    model.scheduleUpdate(state);
    env.clock().advance(std::chrono::milliseconds(60));
    type("example");
    model.scheduleUpdate(state);
    env.clock().advance(std::chrono::milliseconds(60));
    // At 120 ms the first request would have had its full pause, had the second at 60 ms not
    // replaced it. Only 60 ms have passed since that one, so the list is still empty.
    EXPECT_TRUE(model.suggestions().empty());
    env.clock().advance(std::chrono::milliseconds(30));
    // Now 90 ms have passed since the last request, so the list is built from the latest text,
    // "example": the search row and the bookmark.
    EXPECT_EQ(model.suggestions().size(), 2u);
    EXPECT_EQ(model.suggestions()[0].value, "example");

    // A reset drops the pending run.
    type("exam");
    model.scheduleUpdate(state);
    model.reset();
    EXPECT_FALSE(model.hasPendingUpdate());
}

}  // namespace
}  // namespace quarn::test
