/*
 * Checks which sections the start page shows and what its edits change. In the first half a test
 * fills the plain fields of FakeSource, passes it to StartPageSections::build and examines the
 * result through kinds, find and urls; visits go into a database, so the history queries run for
 * real. Several tests change the same source and build again, so their later expectations rest on
 * the rows and switches left by earlier steps. The second half runs StartPageActions on a window
 * state and a synced library, then reads back the history, flow trail, tabs, toast and sync
 * requests that the edits leave behind.
 */
#include "startpage/StartPageActions.hpp"
#include "startpage/StartPageSections.hpp"

#include "app/ProfileDatabase.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/windows/TestWindows.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarn {
namespace {

using Kind = StartPageSection::Kind;
using Removal = StartPageTile::Removal;
using Phase = SyncCoordinator::Phase;

// The fixtures' dates are mostly this instant plus or minus a few seconds, so the expected orders
// follow from the offsets and not from the clock.
constexpr double kStart = 1'700'000'000;
Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

// The page's sources as plain values, with the history on a real in-memory profile database.
struct FakeSource : StartPageSource {
    AppSettings values;
    bool privateWindow = false;
    bool signedIn = false;
    std::vector<HandoffItem> handoffs;
    // Must stay above active, whose initializer reads the first workspace's id; members are
    // initialized in the order they are declared.
    std::vector<Workspace> spaces{Workspace::defaults()};
    Uuid active = spaces.front().id;
    std::map<Uuid, int64_t> tabs;
    std::vector<TabSnapshot> closed;
    // Declared before history for the same reason: the store is built on this connection, and
    // visit writes its rows through it.
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    std::shared_ptr<HistoryStore> history = std::make_shared<HistoryStore>(db);
    std::vector<Bookmark> bookmarkRows;
    std::vector<FavoriteItem> favoriteItems;
    SearchPreferences preferences;
    std::vector<SearchHistoryItem> searches;
    std::vector<PortalDevice> devices;
    std::vector<ReadingItem> reading;
    std::vector<NamedSession> sessions;
    int rules = 0;
    Phase phase = Phase::signedOut();

    FakeSource() {
        // Every section on, so that each test switches off what it does not want.
        auto& s = values.startPage;
        // Only these three are switched on by hand. The first test expects the other sections too,
        // without setting their switches, so it relies on those being on by default.
        s.showRecentlyClosed = s.showBookmarks = s.showPrivacyDashboard = true;
    }
    // Writes the row directly, so a test can choose any visit time, including one before kStart
    // with a negative offset, and any text as the address. Each call adds one row, which is one
    // visit: calling it twice with the same url makes that address count twice.
    void visit(const std::string& url, const std::string& title, double offset) {
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)", {url, title, kStart + offset});
    }

    AppSettings settings() const override { return values; }
    bool isPrivate() const override { return privateWindow; }
    bool isSignedIn() const override { return signedIn; }
    std::vector<HandoffItem> incomingHandoffs() const override { return handoffs; }
    std::vector<Workspace> workspaces() const override { return spaces; }
    Uuid activeWorkspaceID() const override { return active; }
    // A workspace without an entry has no tabs of its own and answers 0; at alone would throw for
    // it.
    int64_t tabCount(const Uuid& id) const override { return tabs.contains(id) ? tabs.at(id) : 0; }
    std::vector<TabSnapshot> recentlyClosed() const override { return closed; }
    std::vector<HistorySuggestion> mostVisited(int64_t limit) const override { return history->mostVisited(limit); }
    std::vector<HistorySuggestion> recentlyVisited(int64_t limit) const override {
        return history->recentlyVisited(limit);
    }
    int64_t historyCount() const override { return history->countEntries(); }
    std::vector<Bookmark> bookmarks(size_t limit) const override {
        // As the store answers: rows with an address, cut.
        std::vector<Bookmark> out;
        // The limit counts accepted rows only, so folders and rows without an address do not use
        // up places.
        for (const auto& b : bookmarkRows)
            if (!b.isFolder && b.url && out.size() < limit) out.push_back(b);
        return out;
    }
    std::vector<FavoriteItem> favorites() const override { return favoriteItems; }
    SearchPreferences searchPreferences() const override { return preferences; }
    std::vector<SearchHistoryItem> recentSearches(size_t limit) const override {
        auto out = searches;
        // Only shrinks: resizing a shorter list would pad it with empty searches.
        if (out.size() > limit) out.resize(limit);
        return out;
    }
    std::vector<PortalDevice> otherDevices() const override { return devices; }
    std::vector<ReadingItem> readingItems() const override { return reading; }
    std::vector<NamedSession> namedSessions() const override { return sessions; }
    int ruleCount() const override { return rules; }
    Phase syncPhase() const override { return phase; }
};

// Reduces the sections to their kinds, so that one comparison covers presence, order and the
// absence of extras.
std::vector<Kind> kinds(const std::vector<StartPageSection>& sections) {
    std::vector<Kind> out;
    for (const auto& s : sections) out.push_back(s.kind);
    return out;
}

// Gives the first section of the kind, or null when there is none, which is how the tests check
// that a section is absent. The pointer leads into the vector passed in and is valid only as long
// as that vector.
const StartPageSection* find(const std::vector<StartPageSection>& sections, Kind kind) {
    for (const auto& s : sections)
        if (s.kind == kind) return &s;
    return nullptr;
}

std::vector<std::string> urls(const std::vector<StartPageTile>& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles) out.push_back(t.url);
    return out;
}

// Makes a distinct address for each number, with the host site<i>.example, so a failed order
// comparison shows which entry moved.
std::string site(int i) { return "https://site" + std::to_string(i) + ".example/"; }

TEST(StartPageSections, EverySectionInItsOrderAndNoneInAPrivateWindow) {
    // A section without content is left out, so each source gets at least one entry here. The
    // workspaces come from the defaults in FakeSource, and the privacy card and note need no rows.
    FakeSource source;
    source.handoffs = {HandoffItem{.fromDeviceName = "Phone", .id = "h1", .tabs = {{"T", "https://t.example/"}}}};
    source.spaces.front().favorites = {WorkspaceFavorite{.title = "W", .url = "https://w.example/"}};
    source.favoriteItems = {FavoriteItem{.title = "F", .url = "https://f.example/"}};
    // Site i gets i + 1 visits, from 1 for site 0 to 10 for site 9. Ten addresses are needed
    // because eight go to the frequently visited section and recently visited leaves those out:
    // with only eight it would be empty and missing from the list below.
    for (int i = 0; i < 10; ++i)
        for (int v = 0; v <= i; ++v) source.visit(site(i), "Site", i * 10 + v);
    source.searches = {SearchHistoryItem{.count = 1, .lastUsed = at(kStart), .query = "rust"}};
    source.devices = {PortalDevice{.id = "d", .name = "Tablet", .tabs = {{"T", "https://t.example/"}}}};
    source.sessions = {NamedSession{.name = "Work", .fileName = "a.json", .savedAt = at(kStart), .tabCount = 3}};
    source.bookmarkRows = {Bookmark{.title = "B", .url = std::string("https://b.example/")}};
    source.reading = {ReadingItem{.addedAt = at(kStart), .title = "R", .url = "https://r.example/"}};
    source.closed = {TabSnapshot{.url = std::string("https://closed.example/"), .title = "Closed"}};

    // The order here is the order on the page, so a new or moved section has to be entered at its
    // place.
    const std::vector<Kind> all{Kind::handoffs,         Kind::workspaces,       Kind::favorites,
                                Kind::workspaceFavorites, Kind::frequentlyVisited, Kind::recentlyVisited,
                                Kind::recentSearches,   Kind::otherDevices,     Kind::recentSessions,
                                Kind::bookmarks,        Kind::readingList,      Kind::recentlyClosed,
                                Kind::privacyCard,      Kind::privacyNote};
    EXPECT_EQ(kinds(StartPageSections::build(source)), all);

    // Each switch takes its own section away (the hand-offs have none).
    auto& show = source.values.startPage;
    // Pairs a pointer to the settings field with the section it controls, so one loop can flip
    // each switch by name.
    const std::pair<bool StartPageSettings::*, Kind> switches[] = {
        {&StartPageSettings::showWorkspaces, Kind::workspaces},
        {&StartPageSettings::showSyncedFavorites, Kind::favorites},
        {&StartPageSettings::showFavorites, Kind::workspaceFavorites},
        {&StartPageSettings::showTopSites, Kind::frequentlyVisited},
        {&StartPageSettings::showRecentlyVisited, Kind::recentlyVisited},
        {&StartPageSettings::showRecentSearches, Kind::recentSearches},
        {&StartPageSettings::showOtherDevices, Kind::otherDevices},
        {&StartPageSettings::showRecentSessions, Kind::recentSessions},
        {&StartPageSettings::showBookmarks, Kind::bookmarks},
        {&StartPageSettings::showReadingList, Kind::readingList},
        {&StartPageSettings::showRecentlyClosed, Kind::recentlyClosed},
        {&StartPageSettings::showPrivacyDashboard, Kind::privacyCard},
        {&StartPageSettings::showPrivacyNote, Kind::privacyNote},
    };
    // Each switch is turned on again before the next one is tried, so every round starts from the
    // full page. Only the switch's own section is checked; the others are not compared.
    for (const auto& [field, kind] : switches) {
        show.*field = false;
        auto left = kinds(StartPageSections::build(source));
        EXPECT_EQ(std::ranges::count(left, kind), 0) << int(kind);
        show.*field = true;
    }

    // All switches are on again and all the content is still there, so the empty page comes from
    // the private window alone.
    source.privateWindow = true;
    EXPECT_TRUE(StartPageSections::build(source).empty());
}

TEST(StartPageSections, RecentlyVisitedLeavesOutTheMostVisited) {
    FakeSource source;
    // Eight addresses or fewer: all of them are among the most visited.
    for (int i = 0; i < 8; ++i) source.visit(site(i), "", i);
    // Each address has one visit, and all eight fit into the frequently visited section. Nothing
    // remains for the recent one, which is then left out instead of being shown empty.
    auto sections = StartPageSections::build(source);
    ASSERT_TRUE(find(sections, Kind::frequentlyVisited));
    EXPECT_EQ(find(sections, Kind::frequentlyVisited)->tiles.size(), 8u);
    EXPECT_FALSE(find(sections, Kind::recentlyVisited));

    // Without the most visited, nothing is left out.
    source.values.startPage.showTopSites = false;
    // The same eight visits now fill the recent section, newest first: site 7 has offset 7 and
    // leads, site 0 has offset 0 and ends the list.
    sections = StartPageSections::build(source);
    EXPECT_FALSE(find(sections, Kind::frequentlyVisited));
    ASSERT_TRUE(find(sections, Kind::recentlyVisited));
    EXPECT_EQ(urls(find(sections, Kind::recentlyVisited)->tiles),
              (std::vector<std::string>{site(7), site(6), site(5), site(4), site(3), site(2), site(1), site(0)}));

    // Twenty addresses, the oldest visited most: the recent section shows eight others.
    source.values.startPage.showTopSites = true;
    // Sites 8 to 19 get a single visit each, later than the first visits of sites 0 to 7.
    for (int i = 8; i < 20; ++i) source.visit(site(i), "", i);
    // A second visit for sites 0 to 7, dated before kStart, lifts their count to 2 without making
    // them more recent. They take the eight frequent places, which leaves 19 down to 8 for the
    // recent section; its cut at eight ends at site 12.
    for (int i = 0; i < 8; ++i) source.visit(site(i), "", -100 - i);
    sections = StartPageSections::build(source);
    const auto most = urls(find(sections, Kind::frequentlyVisited)->tiles);
    const auto recent = urls(find(sections, Kind::recentlyVisited)->tiles);
    EXPECT_EQ(recent, (std::vector<std::string>{site(19), site(18), site(17), site(16), site(15), site(14), site(13),
                                                site(12)}));
    for (const auto& url : recent) EXPECT_EQ(std::ranges::count(most, url), 0) << url;
    // The recent tiles carry the history removal, which is what puts the item for removing from
    // history into their menu.
    for (const auto& tile : find(sections, Kind::recentlyVisited)->tiles) EXPECT_EQ(tile.removal, Removal::history);
}

TEST(StartPageSections, HistoryTilesShowTitleElseHostElseTheText) {
    // The last two rows have neither a title nor a host to fall back on: one text is no address,
    // and a file address with three slashes has an empty host. Both are shown whole.
    const struct {
        const char* url;
        const char* title;
        const char* shown;
    } cases[] = {
        {"https://a.example/page", "A page", "A page"},
        {"https://b.example/page", "", "b.example"},
        {"not an address", "", "not an address"},
        {"file:///home/me/notes.txt", "", "file:///home/me/notes.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartPageSections::displayTitle({c.url, c.title, 1, at(kStart)}), c.shown) << c.url;
}

TEST(StartPageSections, TileListsKeepTheirOrderAndCuts) {
    FakeSource source;
    // Favorites by position, then title; not cut.
    for (int i = 0; i < 12; ++i)
        source.favoriteItems.push_back(FavoriteItem{.position = (11 - i) / 2, .title = std::string(1, char('a' + i)),
                                                    .url = site(i)});
    // The first eight bookmarks.
    for (int i = 0; i < 10; ++i) source.bookmarkRows.push_back(Bookmark{.title = "B", .url = site(100 + i)});
    // Two equal workspace favorites are both shown.
    source.spaces.front().favorites = {WorkspaceFavorite{.title = "W", .url = "https://w.example/"},
                                       WorkspaceFavorite{.title = "W", .url = "https://w.example/"}};
    // One build serves all the checks below, as the three tile lists have separate sources.
    const auto sections = StartPageSections::build(source);

    const auto* favorites = find(sections, Kind::favorites);
    ASSERT_TRUE(favorites);
    EXPECT_EQ(favorites->title, "Favorites");
    std::vector<std::string> titles;
    for (const auto& t : favorites->tiles) titles.push_back(t.title);
    // The position (11 - i) / 2 falls in pairs as i rises: k and l (i = 10 and 11) get 0, a and b
    // (i = 0 and 1) get 5. So the pairs come out in reverse of the order they were added, and
    // within a pair the title decides. All twelve are there.
    EXPECT_EQ(titles, (std::vector<std::string>{"k", "l", "i", "j", "g", "h", "e", "f", "c", "d", "a", "b"}));
    EXPECT_EQ(favorites->tiles.front().removal, Removal::favorite);

    const auto* bookmarks = find(sections, Kind::bookmarks);
    ASSERT_TRUE(bookmarks);
    // The bookmarks are numbered from 100 to keep them apart from the favorites, which use 0 to
    // 11. Of the ten, 108 and 109 fall to the cut.
    EXPECT_EQ(urls(bookmarks->tiles), (std::vector<std::string>{site(100), site(101), site(102), site(103), site(104),
                                                                  site(105), site(106), site(107)}));
    // Bookmarks and workspace favorites are not removable from their tiles, unlike the synced
    // favorites above.
    EXPECT_EQ(bookmarks->tiles.front().removal, Removal::none);

    const auto* workspace = find(sections, Kind::workspaceFavorites);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->tiles.size(), 2u);
    EXPECT_EQ(workspace->tiles.front().removal, Removal::none);
}

TEST(StartPageSections, ListsAreFilteredAndCut) {
    FakeSource source;
    for (int i = 0; i < 3; ++i)
        source.handoffs.push_back(HandoffItem{.id = "h" + std::to_string(i), .sentAt = at(kStart - i)});
    // Seven unread items and a newer read one; equal dates keep their order.
    source.reading.push_back(ReadingItem{.addedAt = at(kStart + 100), .isRead = true, .url = "https://read/"});
    for (int i = 0; i < 7; ++i)
        source.reading.push_back(ReadingItem{.addedAt = at(kStart + (i == 6 ? 50 : i)), .url = site(i)});
    // Has the same date as site 6 but was added after it, so it must come second of the two.
    source.reading.push_back(ReadingItem{.addedAt = at(kStart + 50), .url = "https://same-time/"});
    for (int i = 0; i < 5; ++i)
        source.sessions.push_back(NamedSession{.name = "S", .fileName = std::to_string(i) + ".json"});
    for (int i = 0; i < 6; ++i)
        source.closed.push_back(TabSnapshot{.url = site(i), .title = "Closed"});
    // A device with only closed tabs has no open tab to show.
    source.devices = {PortalDevice{.id = "empty", .closed = {{"", "https://closed/"}}}, PortalDevice{.id = "a", .tabs = {{"", "https://a/"}}},
                      PortalDevice{.id = "b", .tabs = {{"", "https://b/"}}},
                      PortalDevice{.id = "c", .tabs = {{"", "https://c/"}}}};
    const auto sections = StartPageSections::build(source);

    const auto* handoffs = find(sections, Kind::handoffs);
    ASSERT_TRUE(handoffs);
    // Three hand-offs were given, newest first, and the last one, h2, is cut.
    ASSERT_EQ(handoffs->handoffs.size(), 2u);
    EXPECT_EQ(handoffs->handoffs[0].id, "h0");
    EXPECT_EQ(handoffs->handoffs[1].id, "h1");

    const auto* reading = find(sections, Kind::readingList);
    ASSERT_TRUE(reading);
    std::vector<std::string> readingURLs;
    for (const auto& item : reading->readingItems) readingURLs.push_back(item.url);
    // The read item at +100 would lead if it were not filtered out. The unread ones follow by
    // date: site 6 and same-time at +50, then 5, 4 and 3; the cut at five drops sites 2, 1 and 0.
    EXPECT_EQ(readingURLs, (std::vector<std::string>{site(6), "https://same-time/", site(5), site(4), site(3)}));

    // Five sessions were given and three are kept.
    EXPECT_EQ(find(sections, Kind::recentSessions)->sessions.size(), 3u);
    EXPECT_EQ(find(sections, Kind::recentlyClosed)->closedTabs.size(), 5u);
    // Six closed tabs were given; the cut takes from the end, so the first one of the source stays
    // first.
    EXPECT_EQ(find(sections, Kind::recentlyClosed)->closedTabs.front().url, site(0));
    const auto& devices = find(sections, Kind::otherDevices)->devices;
    // The device without open tabs is dropped before the cut at two. If the cut came first, it
    // would take a place and b would be missing.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "a");
    EXPECT_EQ(devices[1].id, "b");

    // Only devices with closed tabs, no read-only reading list: no sections.
    source.devices = {PortalDevice{.id = "empty", .closed = {{"", "https://closed/"}}}};
    source.reading = {ReadingItem{.isRead = true, .url = "https://read/"}};
    // Both lists still have a row, but none passes its filter, and a section with nothing left is
    // not shown.
    const auto fewer = StartPageSections::build(source);
    EXPECT_FALSE(find(fewer, Kind::otherDevices));
    EXPECT_FALSE(find(fewer, Kind::readingList));
}

TEST(StartPageSections, SortReadingItemsIsStableNewestFirst) {
    std::vector<ReadingItem> items;
    const double times[] = {5, 9, 5, 1, 9, 5};
    // The address holds the item's original index, so the joined string below spells out the
    // resulting order.
    for (size_t i = 0; i < std::size(times); ++i)
        items.push_back(ReadingItem{.addedAt = at(times[i]), .url = std::to_string(i)});
    sortReadingItems(items);
    std::string order;
    for (const auto& item : items) order += item.url;
    // The two items with 9 come first as 1 and 4, then the three with 5 as 0, 2 and 5, then 3 with
    // time 1. Within equal times the indexes rise, which an unstable sort would not guarantee.
    EXPECT_EQ(order, "140253");
}

TEST(StartPageSections, SearchesNeedTheSwitchAndTheKeptHistory) {
    FakeSource source;
    for (int i = 0; i < 12; ++i)
        source.searches.push_back(SearchHistoryItem{.count = 1, .lastUsed = at(kStart - i), .query = "q" + std::to_string(i)});
    auto searches = find(StartPageSections::build(source), Kind::recentSearches);
    ASSERT_TRUE(searches);
    EXPECT_EQ(searches->searches.size(), 10u);
    // The section's own switch stays on and the twelve searches are still in the source; the
    // preference alone takes the section away.
    source.preferences.keepSearchHistory = false;
    EXPECT_FALSE(find(StartPageSections::build(source), Kind::recentSearches));
}

TEST(StartPageSections, WorkspacesNeedTwoAndCountOnlyTheirOwnTabs) {
    FakeSource source;
    source.spaces.resize(1);
    source.active = source.spaces.front().id;
    EXPECT_FALSE(find(StartPageSections::build(source), Kind::workspaces));

    // The list was cut to one above, so it is built anew, and active is then taken from the new
    // list so that it names one of its entries.
    source.spaces = Workspace::defaults();
    source.spaces.resize(2);
    source.active = source.spaces[1].id;
    source.tabs[source.spaces[0].id] = 4;  // the second has none of its own
    const auto* chips = find(StartPageSections::build(source), Kind::workspaces);
    ASSERT_TRUE(chips);
    ASSERT_EQ(chips->workspaces.size(), 2u);
    EXPECT_EQ(chips->workspaces[0].tabCount, 4);
    EXPECT_FALSE(chips->workspaces[0].isActive);
    EXPECT_EQ(chips->workspaces[1].tabCount, 0);
    EXPECT_TRUE(chips->workspaces[1].isActive);
}

TEST(StartPageSections, TileMenusFollowTheRemovalKind) {
    using enum TileMenuItem;
    // Two inputs decide the menu: isFavorite suppresses the item for adding a favorite, and the
    // removal kind supplies the last item, or nothing for none. Opening and copying come first in
    // every row.
    const struct {
        Removal removal;
        bool isFavorite;
        std::vector<TileMenuItem> items;
    } cases[] = {
        {Removal::favorite, true, {openInNewTab, copyLink, removeFromFavorites}},
        {Removal::history, false, {openInNewTab, copyLink, addToFavorites, removeFromHistory}},
        {Removal::history, true, {openInNewTab, copyLink, removeFromHistory}},
        {Removal::none, false, {openInNewTab, copyLink, addToFavorites}},
        {Removal::none, true, {openInNewTab, copyLink}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tileMenu({"T", "https://t.example/", c.removal}, c.isFavorite), c.items)
            << int(c.removal) << c.isFavorite;
    EXPECT_EQ(label(removeFromHistory), "Remove from History");
}

TEST(StartPageSections, PrivacyCardCellsAndPhaseWords) {
    FakeSource source;
    source.rules = 12345;
    source.visit("https://a.example/", "A", 0);
    // A second visit to the same address: the card counts visits, not addresses, so its clock cell
    // reads 2.
    source.visit("https://a.example/", "A", 1);
    source.phase = Phase::syncing();
    EXPECT_EQ(StartPageSections::privacyCells(source),
              (std::vector<PrivacyCell>{{"shield.lefthalf.filled", "12345", "blocking rules"},
                                        {"clock", "2", "visits kept on this computer"},
                                        {"arrow.triangle.2.circlepath", "Encrypted", "Quarn Sync"}}));
    // The rule count is still 12345, but with the blocker off the first cell says so instead of
    // giving a number.
    source.values.contentBlockerEnabled = false;
    EXPECT_EQ(StartPageSections::privacyCells(source).front().value, "Off");

    // Idle and syncing share one word, so it does not change while a sync runs. The text of a
    // failure, "boom" here, does not reach the card.
    const std::pair<Phase, const char*> words[] = {
        {Phase::off(), "Off"},         {Phase::signedOut(), "Signed out"}, {Phase::waitingForKey(), "Waiting"},
        {Phase::idle(), "Encrypted"},  {Phase::syncing(), "Encrypted"},    {Phase::offline(), "Offline"},
        {Phase::failed("boom"), "Error"},
    };
    for (const auto& [phase, word] : words) EXPECT_EQ(StartPageSections::syncPhaseWord(phase), word);
}

TEST(StartPageSections, PrivacyNoteAndHandoffSymbols) {
    const std::string local = "Quarn Browser sends no telemetry. History, bookmarks and notes stay on this computer.";
    // The note about synchronizing needs both arguments to be true; either one alone gives the
    // local text.
    EXPECT_EQ(StartPageSections::privacyNote(false, true), local);
    EXPECT_EQ(StartPageSections::privacyNote(true, false), local);
    EXPECT_EQ(StartPageSections::privacyNote(true, true),
              "No telemetry. What you synchronize is encrypted on this computer before it leaves it.");

    // Platform names match exactly, including case: "macos" gives the laptop, while "macOS" and
    // the empty name fall through to the phone symbol.
    const std::pair<const char*, const char*> symbols[] = {
        {"linux", "desktopcomputer"}, {"macos", "laptopcomputer"}, {"ipados", "ipad"},
        {"macOS", "iphone"},          {"ios", "iphone"},           {"", "iphone"},
    };
    for (const auto& [platform, symbol] : symbols) EXPECT_EQ(StartPageSections::handoffSymbol(platform), symbol);

    // Only the first tab counts. Its title is empty, so its address is shown, although the second
    // tab has a title.
    EXPECT_EQ(StartPageSections::handoffSubtitle({.tabs = {{"", "https://x.example/"}, {"Y", "https://y/"}}}),
              "https://x.example/");
    EXPECT_EQ(StartPageSections::handoffSubtitle({.tabs = {{"X", "https://x.example/"}}}), "X");
    EXPECT_EQ(StartPageSections::handoffSubtitle({}), "");
}

// ---- The edits

struct StartPageEdits : ::testing::Test {
    // The order of these members matters: the state comes from windows, the library is built on
    // mirror, and actions takes the state, the tab and the library. Each must exist before it is
    // used and is destroyed after what was built on it.
    test::TestWindows windows;
    std::shared_ptr<BrowserWindowState> state = windows.makeWindow();
    std::shared_ptr<BrowserTab> tab = state->openTab(std::nullopt, true, nullptr, nullptr);
    SyncDatabase mirror;
    // The clock is fixed, so the library's records carry kStart whenever the test runs.
    SyncedLibrary library{mirror, [] { return at(kStart); }};
    std::vector<HandoffItem> cleared;
    // The callback records the hand-offs that the actions report as done, so a test can check
    // which were cleared and how often.
    StartPageActions actions{*state, tab, &library, [this](const HandoffItem& item) { cleared.push_back(item); }};
};

TEST_F(StartPageEdits, RemoveFromHistoryForgetsTheAddressEverywhere) {
    auto& history = *state->profile->history;
    history.recordVisit(*Url::parse("https://gone.example/"), "Gone", at(kStart));
    // The second visit to the same address shows that removal takes all its rows: three are
    // recorded and one is left.
    history.recordVisit(*Url::parse("https://gone.example/"), "Gone", at(kStart + 60));
    history.recordVisit(*Url::parse("https://kept.example/"), "Kept", at(kStart + 120));
    // The flow trail is kept apart from the history store, so the address is entered there as
    // well; removal has to reach both.
    state->profile->flow->change([](FlowTrail& trail) {
        trail.recordVisit("https://gone.example/", "Gone", Uuid::random(), {}, at(kStart));
    });
    // Suggestions are asked for only once the mirror has loaded. The check after it proves that
    // the address can be found, so that the empty answer after the removal means something.
    history.waitUntilMirrorLoaded();
    ASSERT_EQ(history.suggest("gone", 5).size(), 1u);
    // Read after the visits are recorded, so that only the removal counts. It must raise the
    // revision by exactly one, though two rows and a trail node go.
    const int revision = state->historyRevision();

    actions.removeFromHistory("https://gone.example/");
    EXPECT_TRUE(history.suggest("gone", 5).empty());
    EXPECT_EQ(history.countEntries(), 1);
    for (const auto& node : state->profile->flow->trail().nodes) EXPECT_NE(node.url, "https://gone.example/");
    EXPECT_EQ(state->historyRevision(), revision + 1);
    // One removal makes one request; the visits recorded directly on the store made none.
    EXPECT_EQ(windows.env.syncRequests, std::vector<double>{4});
}

TEST_F(StartPageEdits, FavoriteEditsGoThroughTheLibraryAndAskForASync) {
    // The title is empty on purpose: the favorite is then named after the host, fav.example.
    const StartPageTile tile{"", "https://fav.example/path", Removal::history};
    actions.addFavorite(tile);
    // Adding the same address again leaves a single favorite, yet it still asks for a sync, hence
    // three requests below for two adds and one removal.
    actions.addFavorite(tile);
    ASSERT_EQ(library.favorites().size(), 1u);
    EXPECT_EQ(library.favorites().front().title, "fav.example");
    EXPECT_TRUE(actions.isFavorite(tile.url));
    actions.removeFavorite(tile.url);
    EXPECT_FALSE(actions.isFavorite(tile.url));
    EXPECT_EQ(windows.env.syncRequests, (std::vector<double>{4, 4, 4}));
}

TEST_F(StartPageEdits, RemovingASearchDeletesItsLowerCaseRecord) {
    library.recordSearch("Rust Traits");
    library.recordSearch("other");
    // Takes the search as it was typed, while the record is looked up below under its lower-case
    // form.
    actions.removeSearch("Rust Traits");
    const auto left = library.recentSearches(10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().query, "other");
    // It never reached the server: the row goes outright, no tombstone.
    EXPECT_FALSE(mirror.record("searches", "rust traits"));
    // Searches ask with 8, where favorites and history ask with 4. Only the removal asks; the two
    // searches recorded directly on the library do not.
    EXPECT_EQ(windows.env.syncRequests, std::vector<double>{8});
}

TEST_F(StartPageEdits, AcceptingAHandoffOpensItsTabsAndSaysSo) {
    const HandoffItem item{.fromDeviceName = "Pixel",
                           .id = "h",
                           .tabs = {{"A", "https://a.example/"}, {"Bad", "not an address"}, {"B", "https://b.example/"}}};
    // The fixture has already opened a tab, so the test compares with this count instead of a
    // fixed number.
    const size_t before = state->tabs().size();
    // The entry in the middle is no address and is skipped without stopping the rest. The result
    // and the toast count the two opened tabs, not the three sent, and the last one opened ends up
    // selected.
    EXPECT_EQ(actions.acceptHandoff(item), 2);
    EXPECT_EQ(state->tabs().size(), before + 2);
    ASSERT_TRUE(state->selectedTab()->url());
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://b.example/");
    EXPECT_EQ(state->toast(), std::optional<std::string>("2 tabs opened from Pixel"));
    // The hand-off is reported once as a whole, even though one of its tabs could not be opened.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared.front().id, "h");
}

TEST_F(StartPageEdits, OpeningAndCopying) {
    auto handle = std::make_shared<test::FakeWindowHandle>();
    // The fake handle has to be set before the copy, as it is what records the copied text.
    state->setWindow(handle);
    // Copying passes the text on as it is, without requiring an address; opening the same text
    // below does nothing.
    EXPECT_TRUE(actions.copyLink("not an address"));
    EXPECT_EQ(handle->copied, std::vector<std::string>{"not an address"});

    const size_t before = state->tabs().size();
    actions.openInNewTab("not an address");
    EXPECT_EQ(state->tabs().size(), before);
    actions.openInNewTab("https://new.example/");
    EXPECT_EQ(state->tabs().size(), before + 1);

    // Choosing the panel is not enough: the sidebar must also be visible afterwards.
    actions.showSessions();
    EXPECT_EQ(state->sidebarPanel(), SidebarPanel::sessions);
    EXPECT_TRUE(state->sidebarVisible());
}

}  // namespace
}  // namespace quarn
