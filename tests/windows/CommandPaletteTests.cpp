/*
 * Checks how the palette turns a typed query into rows and what choosing a row does. A leading >,
 * @ or # restricts the rows to commands with workspaces, tabs or bookmarks; other text mixes the
 * sources, with caps, and puts the typed input last. The tests fill a window with tabs, bookmarks
 * and visits, flatten the built rows to text and compare them. The last tests run rows through
 * CommandPalette and watch the window's state, including that the palette hides.
 */
#include "windows/CommandPalette.hpp"

#include "design/AnimationTransaction.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "windows/CommandCategory.hpp"
#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::test {
namespace {

// A row as "kind title | subtitle | trailing".
std::string describe(const PaletteItem& item) {
    // The text starts with the action's type, so a row with the right title but the wrong action
    // fails the comparison.
    const char* kind = std::visit(
        [](const auto& action) -> const char* {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, PaletteItem::RunCommand>) return "command";
            else if constexpr (std::is_same_v<A, PaletteItem::SelectTab>) return "tab";
            else if constexpr (std::is_same_v<A, PaletteItem::OpenURL>) return "url";
            else if constexpr (std::is_same_v<A, PaletteItem::Search>) return "search";
            else return "workspace";
        },
        item.action);
    return std::string(kind) + " " + item.title + " | " + item.subtitle + " | " + item.trailing;
}

class CommandPaletteTest : public CommandTest {
protected:
    // Raised by one second for each bookmark, so later ones are newer and the newest-first order
    // is unambiguous.
    int64_t bookmarkTime = 1'700'000'000;

    // Waits for the history mirror before any test body runs, so that results don't depend on how
    // far loading has come.
    CommandPaletteTest() { context->history->waitUntilMirrorLoaded(); }

    void bookmark(const std::string& title, const std::string& address) {
        context->bookmarks->upsert(Bookmark{Uuid::random().toString(), std::nullopt, false, title, address, {}, 0,
                                            Date{std::chrono::seconds(++bookmarkTime)}});
    }
    std::shared_ptr<BrowserTab> tab(const std::string& address, const std::string& title, bool select = false) {
        auto made = open(address, select);
        // The title is set by hand after opening; the tests match on it without depending on a
        // page to supply one.
        made->title = title;
        return made;
    }
    std::vector<std::string> items(const std::string& query, const BrowserWindowState* window = nullptr) {
        std::vector<std::string> out;
        // Without a window argument the rows are built for the fixture's own window. They are
        // built anew in each call and so reflect its current state.
        for (const auto& item : makePaletteItems(query, window ? *window : *state)) out.push_back(describe(item));
        return out;
    }
    // The rows of one kind, in order.
    std::vector<std::string> only(const std::vector<std::string>& rows, const std::string& kind) {
        std::vector<std::string> out;
        // The space after the kind belongs to the prefix, so only the whole first word counts.
        for (const auto& row : rows)
            if (row.starts_with(kind + " ")) out.push_back(row);
        return out;
    }
    std::vector<std::string> availableCommands() const {
        // The expected command rows, in table order. The palette's own command is left out because
        // the palette doesn't list itself.
        std::vector<std::string> out;
        for (auto command : allCommands())
            if (command != CommandID::commandPalette && state->canPerformCommand(command))
                out.push_back(title(command));
        return out;
    }
    static std::vector<std::string> titles(const std::vector<std::string>& rows) {
        std::vector<std::string> out;
        // Cuts out the text between the first space and the first bar. In "tab Mail | mail.example
        // | Personal" these are at 3 and 8, so four characters from position 4 give "Mail". Titles
        // used with this must not contain " | ".
        for (const auto& row : rows) out.push_back(row.substr(row.find(' ') + 1, row.find(" | ") - row.find(' ') - 1));
        return out;
    }
};

TEST(PaletteMatching, EveryPieceMustOccurIgnoringCase) {
    struct Case {
        const char* candidate;
        const char* query;
        bool matches;
    };
    // The pieces may stand anywhere and in any order: "new tab" fits "Move Tab to New Window
    // Tabs", but not "New Private Window File", which has no "tab". Extra spaces count for
    // nothing.
    const Case cases[] = {
        {"New Tab File", "", true},
        {"New Tab File", "new tab", true},
        {"Move Tab to New Window Tabs", "new tab", true},
        {"New Private Window File", "new tab", false},
        {"New Tab File", "  TAB   new ", true},
        {"Straße", "STRASSE", true},  // full case folding
        {"Café", "cafe", false},      // accents count
        {"Café", "CAFÉ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paletteMatches(c.candidate, c.query), c.matches) << c.candidate << " / " << c.query;
}

TEST_F(CommandPaletteTest, EmptyQueryListsTabsCommandsAndWorkspacesOnly) {
    tab("https://mail.example/inbox", "Mail");
    tab("https://news.example/", "News", true);
    bookmark("Recipes", "https://recipes.example/");
    context->history->recordVisit(url("https://recipes.example/"), "Recipes", env.now());
    // A query of spaces counts as empty. The bookmark and the visit above exist only to show that
    // they stay out of the list.
    const auto rows = items("  ");
    // News is missing because it is the selected tab, and switching to it would do nothing.
    EXPECT_EQ(only(rows, "tab"), std::vector<std::string>{"tab Mail | mail.example | Personal"});
    EXPECT_EQ(titles(only(rows, "command")), availableCommands());
    ASSERT_EQ(state->workspaces().size(), 3u);
    // Two of three: the active workspace is not offered.
    EXPECT_EQ(only(rows, "workspace").size(), 2u);
    // One tab, the commands and two workspaces add up to the total, so rows of any other kind
    // would be noticed.
    EXPECT_EQ(rows.size(), 1 + availableCommands().size() + 2);
}

TEST_F(CommandPaletteTest, CommandModeListsAvailableCommandsThenOtherWorkspaces) {
    tab("https://mail.example/", "Mail", true);
    const auto rows = items(">");
    const auto commands = availableCommands();
    // The + 2 stands for the two inactive workspaces, which follow after the last command. The tab
    // row is absent in this mode.
    ASSERT_EQ(rows.size(), commands.size() + 2);
    EXPECT_EQ(titles(std::vector(rows.begin(), rows.begin() + commands.size())), commands);
    EXPECT_EQ(rows[commands.size()], "workspace Switch to " + state->workspaces()[1].name + " | Workspace | ");
    EXPECT_EQ(std::ranges::count(titles(rows), std::string("Back")), 0);  // no history to go back to

    // Shortcut and symbol of a command row.
    const auto all = makePaletteItems("> new tab", *state);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].title, "New Tab");
    EXPECT_EQ(all[0].subtitle, "File");
    EXPECT_EQ(all[0].symbol, "plus");
    EXPECT_EQ(all[0].trailing, defaultShortcut(CommandID::newTab)->display());
}

TEST_F(CommandPaletteTest, CommandsWithTheirViewAreOffered) {
    env.currentSettings.aiEnabled = true;
    tab("https://mail.example/", "Mail", true);
    const auto offered = titles(only(items(">"), "command"));
    // Commands on this list must not appear at all, while those named below must; a command that
    // gets its view has to move from one to the other.
    for (CommandID missing : BrowserWindowState::commandsNotYetAvailable())
        EXPECT_EQ(std::ranges::find(offered, title(missing)), offered.end()) << rawValue(missing);
    for (const auto* present : {"Show or Hide Sidebar", "Find in Page…", "Split View", "Import Bookmarks…", "Settings…",
                                "Show Downloads", "Bookmark This Page…", "Clear History…", "Save Current Session…",
                                "User Agent…", "Page Information", "View Page Source", "Show Bookmarks",
                                "Show History", "Show Page Notes", "Show Sessions",
                                "Page Metadata, Links and Resources", "Quarn Intelligence", "Command Orbit…",
                                "Add to Reading List", "Show Reading List", "Show Tabs from Other Devices",
                                "Show Canvas", "Add Page to Canvas"})
        EXPECT_NE(std::ranges::find(offered, present), offered.end()) << present;
}

TEST_F(CommandPaletteTest, NewTabMatchesTitleAndCategory) {
    tab("https://mail.example/", "Mail", true);
    const auto commands = titles(only(items("new tab"), "command"));
    // Move Tab to New Window needs a second window here; it matches when available.
    EXPECT_EQ(commands.size(), 2u) << testing::PrintToString(commands);
    for (const auto* expected : {"New Tab", "New Tab Group from Current Tab"})
        EXPECT_NE(std::ranges::find(commands, expected), commands.end()) << expected;
    EXPECT_EQ(std::ranges::find(commands, "New Private Window"), commands.end());
    // The category title is part of the text.
    const auto tabsRows = titles(only(items("tabs"), "command"));
    // Commands whose own title lacks "tabs" are found too, through the category. Unavailable ones
    // are skipped, as they have no row.
    for (auto command : allCommands())
        if (category(command) == CommandCategory::tabs && state->canPerformCommand(command))
            EXPECT_NE(std::ranges::find(tabsRows, title(command)), tabsRows.end()) << title(command);
}

TEST_F(CommandPaletteTest, TabModeListsEveryMatchingTabWithoutCap) {
    // Odd numbers get a MAIL title, so 1, 3 and 5 match and the four called Other don't.
    for (int i = 0; i < 7; ++i) tab("https://site" + std::to_string(i) + ".example/", i % 2 ? "MAIL " + std::to_string(i) : "Other");
    tab("https://webMail.example/", "Inbox");
    tab("https://selected.example/mail", "Mail selected", true);
    const auto rows = items("@ mail");
    // Inbox matches through webMail in its address, so the address is searched as well as the
    // title. The selected tab would match on both but is left out.
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"MAIL 1", "MAIL 3", "MAIL 5", "Inbox"}));
    EXPECT_EQ(items("@").size(), 8u);  // all but the selected one
    // Without a mode, only the first five.
    EXPECT_EQ(only(items("example"), "tab").size(), 5u);
}

TEST_F(CommandPaletteTest, BookmarkModeSearchesUpToFortyNewestFirst) {
    for (int i = 0; i < 45; ++i) bookmark("Recipe " + std::to_string(i), "https://r" + std::to_string(i) + ".example/");
    bookmark("Unrelated", "https://other.example/");
    const auto rows = items("# recipes");
    EXPECT_TRUE(rows.empty());  // the store's own matching: "recipes" is not in "Recipe n"
    const auto recipe = items("#recipe");
    // 45 bookmarks match, and the cap keeps the newest 40, from 44 down to 5. The space after # is
    // optional: this query has none, the one above does.
    ASSERT_EQ(recipe.size(), 40u);
    EXPECT_EQ(recipe.front(), "url Recipe 44 | https://r44.example/ | ");
    EXPECT_EQ(items("#").size(), 40u);
    // With no text after the # each bookmark qualifies, and Unrelated was added last, so it leads.
    EXPECT_EQ(items("#").front(), "url Unrelated | https://other.example/ | ");
}

TEST_F(CommandPaletteTest, QueryAddsCappedBookmarksHistoryAndTheTypedInputLast) {
    tab("https://start.example/", "Start", true);
    for (int i = 0; i < 7; ++i) {
        bookmark("Recipes " + std::to_string(i), "https://b" + std::to_string(i) + ".example/");
        context->history->recordVisit(url("https://h" + std::to_string(i) + ".example/recipes"), "", env.now());
    }
    const auto rows = items("recipes");
    // Seven bookmarks and seven visits match, and each group is capped at five.
    EXPECT_EQ(only(rows, "url").size(), 10u);
    // Index 5 is the first row after the five bookmarks, so history follows them. The visit has no
    // title, and its address stands in for it.
    EXPECT_EQ(only(rows, "url")[5], "url https://h0.example/recipes | https://h0.example/recipes | ");
    EXPECT_EQ(rows.back(), "search recipes | Search with Quarn Search | ");
    // Input that looks like an address becomes a row that opens it instead of a search.
    EXPECT_EQ(items("example.com").back(), "url example.com | Open address | ");

    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    privateWindow->openTab(std::nullopt, true, nullptr, nullptr);
    const auto privateRows = items("recipes", privateWindow.get());
    // The same query gave ten rows in the ordinary window; the five missing here are the visits.
    EXPECT_EQ(only(privateRows, "url").size(), 5u);  // bookmarks, no history
    EXPECT_TRUE(only(privateRows, "url")[0].starts_with("url Recipes 6 "));
}

TEST(PaletteRows, IdsCarryTheIndexAndParseBack) {
    std::vector<PaletteItem> items(4);
    items[3].title = "New Tab";
    items[3].subtitle = "File";
    // The index in front keeps ids distinct even when two rows share title and subtitle, and it
    // leads back to the item.
    EXPECT_EQ(paletteRows(items)[3].id, "3|New Tab|File");
    EXPECT_EQ(paletteRows(items)[0].id, "0||");

    struct Case {
        const char* id;
        std::optional<size_t> index;
    };
    // The whole text before the first bar must be digits: "3a" and "-1" are refused, not read in
    // part. A missing bar is accepted, as in "12".
    const Case cases[] = {{"3|New Tab|File", 3}, {"12", 12},         {"0||", 0},      {"|New Tab", std::nullopt},
                          {"x|y", std::nullopt}, {"-1|a", std::nullopt}, {"3a|b", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(paletteRowIndex(c.id), c.index) << c.id;
}

TEST_F(CommandPaletteTest, PerformDismissesThenActs) {
    auto page = tab("https://start.example/", "Start", true);
    auto other = tab("https://other.example/", "Other");
    CommandPalette palette(state);
    // The palette goes away in an animation of the standard token.
    std::optional<MotionToken> hiddenUnder;
    // The signal also fires when the palette is shown, so only hiding is recorded. The token is
    // read inside the handler because the transaction is current only while the change is being
    // made.
    state->paletteVisible.signalChanged().connect([&](bool visible) {
        const auto* transaction = AnimationTransaction::current();
        if (!visible && transaction) hiddenUnder = transaction->token;
    });
    auto perform = [&](PaletteItem::Action action) {
        // The palette must be visible first, or hiding it would be no change and the handler would
        // not run. The record is then emptied so that an earlier run can't satisfy the check.
        state->paletteVisible = true;
        hiddenUnder.reset();
        const int focus = state->pageFocusRequest();
        PaletteItem item;
        item.action = std::move(action);
        palette.perform(item);
        EXPECT_FALSE(state->paletteVisible());
        EXPECT_EQ(hiddenUnder, MotionToken::standard);
        // Page focus is requested once per run, even for actions that turn out to do nothing, such
        // as a tab that no longer exists.
        EXPECT_EQ(state->pageFocusRequest(), focus + 1);
    };

    perform(PaletteItem::SelectTab{other->id});
    EXPECT_EQ(state->selectedTabID(), other->id);
    perform(PaletteItem::SelectTab{Uuid::random()});  // closed in the meantime
    EXPECT_EQ(state->selectedTabID(), other->id);

    // A page is showing: a new tab.
    perform(PaletteItem::OpenURL{"https://history.example/"});
    // Start and Other were open, and the address adds a third tab, which becomes the selected one.
    ASSERT_EQ(state->tabs().size(), 3u);
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://history.example/");

    // A blank selected tab is reused.
    auto blank = state->openTab(std::nullopt, true, nullptr, nullptr);
    perform(PaletteItem::Search{"black holes"});
    // The blank tab opened above is the fourth, and the search loads into it, so the count doesn't
    // rise to five.
    EXPECT_EQ(state->tabs().size(), 4u);
    // The space in the query arrives percent-encoded as %20.
    EXPECT_EQ(blank->url()->absoluteString(), "zododezozod://results?q=black%20holes");

    perform(PaletteItem::RunCommand{CommandID::newTab});
    EXPECT_EQ(state->tabs().size(), 5u);
    perform(PaletteItem::RunCommand{CommandID::goBack});  // unavailable: nothing
    EXPECT_EQ(state->tabs().size(), 5u);

    const auto target = state->workspaces()[2].id;
    perform(PaletteItem::SelectWorkspace{target});
    EXPECT_EQ(state->activeWorkspaceID(), target);
}

TEST_F(CommandPaletteTest, RunItemPerformsTheRowOfTheLatestBuild) {
    tab("https://start.example/", "Start", true);
    auto other = tab("https://other.example/", "Other");
    state->palettePrefill = "@";
    state->paletteVisible = true;
    CommandPalette palette(state);
    // A leftover selection from earlier use; show() has to put it back to the first row and take
    // over the prefilled text.
    palette.selection = 4;
    palette.show();
    EXPECT_EQ(palette.query, "@");
    EXPECT_EQ(palette.selection, 0);
    const auto rows = palette.rows();
    // Just the tab Other: the prefilled @ limits the rows to tabs, and Start is selected.
    ASSERT_EQ(rows.size(), 1u);

    // Index 7 lies beyond the single row built by rows(), so nothing runs and the palette stays
    // open. The row passed next carries index 0 and is found.
    palette.runItem(VeruCommandItem{"7|Other|other.example", "", "Other", "", ""});  // not in this build
    EXPECT_TRUE(state->paletteVisible());
    palette.runItem(rows[0]);
    EXPECT_FALSE(state->paletteVisible());
    EXPECT_EQ(state->selectedTabID(), other->id);
}

}  // namespace
}  // namespace quarn::test
