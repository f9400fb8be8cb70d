/*
 * Exercises two side panels against working stores: page notes in a profile database, and saved
 * sessions as files in a scratch folder. A page's note goes through beginLoad, which suspends
 * saving, and then finishLoad with the same address, after which textChanged writes straight to
 * the store under the loaded key. The note tests read saved text back from the store and not from
 * the model. The session tests save named snapshots, turn them into rows together with closed
 * tabs, and pass a chosen one on through a callback.
 */
#include "windows/presenters/NotesPanelModel.hpp"
#include "windows/presenters/SessionsPanelContent.hpp"

#include "app/NotesStore.hpp"
#include "app/ProfileDatabase.hpp"
#include "support/ScratchFolder.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/SessionStore.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace quarn;

namespace {

// Dereferences the parse result unchecked, so it must be given text that parses as an address.
Url url(const char* text) { return *Url::parse(text); }

// The order of the members matters: the store takes the database and reads the clock, and the
// model takes the store, so each is declared after what it uses.
struct NotesPanelTest : ::testing::Test {
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    Date clock = dateFromSecondsSince1970(1'700'000'000);
    // Each reading moves the clock on by one second, so notes saved in a row get different times
    // and their order by time is certain.
    NotesStore store{db, [this] { return clock += std::chrono::seconds(1); }};
    NotesPanelModel model{store};

    // Gives nullopt when no note is stored, which keeps a deleted note apart from one with an
    // empty body.
    std::optional<std::string> body(const char* page) {
        auto note = store.note(url(page));
        return note ? std::optional(note->body) : std::nullopt;
    }
    // Shows a page in the panel and lets its load finish.
    void show(std::optional<Url> page) {
        model.beginLoad(page);
        model.finishLoad(page);
    }
};

TEST_F(NotesPanelTest, TypingSavesAtOnceAndWhiteSpaceDeletes) {
    show(url("https://a.example/page"));
    EXPECT_EQ(model.text(), "");
    model.textChanged("r");
    EXPECT_EQ(body("https://a.example/page"), "r");
    // White space around a text is stored as typed; a text made of nothing else deletes the note,
    // as the next edit shows.
    model.textChanged(" remember \n");
    EXPECT_EQ(body("https://a.example/page"), " remember \n");
    // One step for each of the two saves; showing the page did not count.
    EXPECT_EQ(model.revision(), 2);
    model.textChanged(" \n\t");
    EXPECT_EQ(body("https://a.example/page"), std::nullopt);
    // The model keeps the typed white space although the note is gone, so saving does not alter
    // what the field shows.
    EXPECT_EQ(model.text(), " \n\t");
}

TEST_F(NotesPanelTest, ALateLoadNeverWritesOnePagesTextUnderAnother) {
    store.setNote("note of A", url("https://a.example/"));
    store.setNote("note of B", url("https://b.example/"));
    show(url("https://a.example/"));
    EXPECT_EQ(model.text(), "note of A");

    // The tab changes to B; until B's note is in, edits write nothing.
    model.beginLoad(url("https://b.example/"));
    // This text was typed while B was still loading and came from A's note. Saving it under either
    // address could overwrite the wrong note, so both must stay as they were.
    model.textChanged("note of A, edited");
    EXPECT_EQ(body("https://a.example/"), "note of A");
    EXPECT_EQ(body("https://b.example/"), "note of B");
    // A load begun for A that finishes now is stale and changes nothing.
    EXPECT_EQ(model.finishLoad(url("https://a.example/")), std::nullopt);
    // The empty key marks that no note is loaded, and textChanged saves nothing in that state.
    EXPECT_EQ(model.loadedKey(), "");
    model.textChanged("still nothing");
    EXPECT_EQ(body("https://b.example/"), "note of B");

    // The address matches the one given to beginLoad, so this call returns the stored text and
    // lets edits be saved again.
    EXPECT_EQ(model.finishLoad(url("https://b.example/")), "note of B");
    EXPECT_EQ(model.loadedKey(), "https://b.example/");
    model.textChanged("note of B, edited");
    EXPECT_EQ(body("https://b.example/"), "note of B, edited");
    EXPECT_EQ(body("https://a.example/"), "note of A");
}

TEST_F(NotesPanelTest, AddressesDifferingInTheFragmentShareANote) {
    show(url("https://a.example/doc#intro"));
    model.textChanged("shared");
    // Typed under #intro and found under #usage and without a fragment, because the key is the
    // address up to the # sign.
    EXPECT_EQ(body("https://a.example/doc#usage"), "shared");
    EXPECT_EQ(body("https://a.example/doc"), "shared");
    show(url("https://a.example/doc#usage"));
    EXPECT_EQ(model.text(), "shared");
    EXPECT_EQ(model.loadedKey(), "https://a.example/doc");
}

TEST_F(NotesPanelTest, OtherNotesLeaveOutThePagesOwn) {
    store.setNote("a", url("https://a.example/"));
    store.setNote("b", url("https://b.example/"));
    // Stored without #x, as the list below shows, which is why the page at #y later counts this
    // note as its own.
    store.setNote("c", url("https://c.example/#x"));
    auto urls = [&] {
        std::vector<std::string> out;
        for (const auto& note : model.otherNotes()) out.push_back(note.url);
        return out;
    };
    // Without a page every note is listed, most recently saved first.
    show(std::nullopt);
    EXPECT_EQ(urls(), (std::vector<std::string>{"https://c.example/", "https://b.example/", "https://a.example/"}));
    show(url("https://c.example/#y"));
    EXPECT_EQ(urls(), (std::vector<std::string>{"https://b.example/", "https://a.example/"}));

    // The first of the other notes is that of b.example, so a.example is the one left.
    model.deleteNote(model.otherNotes()[0]);
    EXPECT_EQ(urls(), (std::vector<std::string>{"https://a.example/"}));
    // The deletion alone counts: the three notes were saved through the store, past the model, and
    // showing a page adds nothing.
    EXPECT_EQ(model.revision(), 1);
    // An address that does not read as one deletes nothing.
    model.deleteNote(PageNote{"::", "x", {}});
    EXPECT_EQ(model.revision(), 1);
}

TEST_F(NotesPanelTest, WithoutAPageNothingIsSaved) {
    show(std::nullopt);
    EXPECT_EQ(model.loadedKey(), "");
    // There is no key to save under, and the text must not end up as a note with an empty address.
    model.textChanged("floating");
    EXPECT_TRUE(store.allNotes().empty());
}

// ---- Sessions

SessionSnapshot snapshotOf(std::vector<size_t> tabsPerWindow) {
    // {1, 3} gives two windows with one and three tabs. Numbering starts again at tab0 in each
    // window, so addresses repeat between windows. A count of 0 gives a window without tabs, which
    // the restore test relies on.
    SessionSnapshot snapshot;
    for (size_t count : tabsPerWindow) {
        WindowSnapshot window;
        for (size_t i = 0; i < count; ++i) {
            TabSnapshot tab;
            tab.url = "https://tab" + std::to_string(i) + ".example/";
            window.tabs.push_back(tab);
        }
        snapshot.windows.push_back(window);
    }
    return snapshot;
}

TEST(SessionsPanelContent, SessionsNewestFirstThenClosedTabs) {
    test::ScratchFolder root{"quarn-sessions-panel"};
    SessionStore store(root / "Sessions");
    auto older = snapshotOf({2});
    older.savedAt = *parseISO8601("2026-12-01T10:00:00Z");
    auto newer = snapshotOf({1, 3});
    newer.savedAt = *parseISO8601("2026-12-02T10:00:00Z");
    store.saveNamed("Older", older);
    // A session may be saved with an empty name; its row then reads "Untitled session".
    store.saveNamed("", newer);

    TabSnapshot titled;
    titled.title = "Closed";
    titled.url = "https://closed.example/";
    TabSnapshot untitled;
    untitled.url = "https://untitled.example/";
    // The last tab has neither title nor address and still takes a row, which makes 2 sessions + 3
    // closed tabs = 5 rows.
    auto content = SessionsPanelContent::load(store, {titled, untitled, TabSnapshot{}}, false);
    ASSERT_EQ(content.rows.size(), 5u);
    EXPECT_TRUE(content.hasSessions);
    EXPECT_TRUE(content.hasClosedTabs);
    EXPECT_EQ(content.rows[0].title(), "Untitled session");
    // The number adds up the tabs of all windows, 1 + 3 = 4. Just the start is compared, and the
    // text after the dot is left open.
    EXPECT_TRUE(content.rows[0].detail().starts_with("4 tabs · ")) << content.rows[0].detail();
    EXPECT_EQ(content.rows[1].title(), "Older");
    EXPECT_EQ(content.rows[2].title(), "Closed");
    // A closed tab without a title is listed by its address.
    EXPECT_EQ(content.rows[3].title(), "https://untitled.example/");
    EXPECT_EQ(content.rows[4].title(), "");

    // The two sessions are still in the store, so it is the private flag that empties the list.
    const auto empty = SessionsPanelContent::load(store, {}, true);
    EXPECT_TRUE(empty.isPrivate);
    EXPECT_TRUE(empty.rows.empty());
}

TEST(SessionsPanelContent, RestoreHandsOnTheSnapshotOrNothing) {
    test::ScratchFolder root{"quarn-sessions-restore"};
    SessionStore store(root / "Sessions");
    const auto kept = store.saveNamed("Kept", snapshotOf({2, 0, 1}));
    const auto damaged = store.saveNamed("Damaged", snapshotOf({1}));
    const auto removed = store.saveNamed("Removed", snapshotOf({1}));
    // The temporary stream is closed at the end of this statement, so the broken text is in the
    // file before restore reads it.
    std::ofstream(store.directory() / "Saved" / damaged.fileName, std::ios::trunc) << "{ not json";
    store.deleteNamed(removed);

    std::vector<SessionSnapshot> opened;
    // Copies the snapshot, so it can still be examined after restore has returned.
    auto open = [&](const SessionSnapshot& snapshot) { opened.push_back(snapshot); };
    // An unreadable file and a deleted one are treated alike: the result is false and the callback
    // is not called.
    EXPECT_FALSE(SessionsPanelContent::restore(store, damaged, open));
    EXPECT_FALSE(SessionsPanelContent::restore(store, removed, open));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(SessionsPanelContent::restore(store, kept, open));
    ASSERT_EQ(opened.size(), 1u);
    // The middle window has no tabs and is left out, so of the windows with 2, 0 and 1 tabs two
    // remain.
    EXPECT_EQ(opened[0].windowsToRestore().size(), 2u);
}

}  // namespace
