/*
 * Checks how notes are keyed, stamped, replaced, deleted and listed, and what callers see when the
 * database fails. The fixture gives each test its own database, opened without a path, and a clock
 * the store reads through a callback. Notes go in through setNote and are read back through note
 * and allNotes.
 */
#include "app/NotesStore.hpp"
#include "app/ProfileDatabase.hpp"
#include "base/Url.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Dereferences the parse result without a check, so the text must be a valid address.
Url url(const char* text) { return *Url::parse(text); }

struct NotesFixture : ::testing::Test {
    // Each save happens one second after the previous one.
    Date clock = dateFromSecondsSince1970(1'700'000'000);
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    // Members are initialised in declaration order, so clock and db must stay above store. The
    // callback advances the clock before returning it, so the first save is stamped 1'700'000'001.
    NotesStore store{db, [this] { return clock += std::chrono::seconds(1); }};
};

}  // namespace

TEST(NoteKey, DropsTheFragmentOnly) {
    EXPECT_EQ(noteKey(url("https://example.com/a?b=1#part")), "https://example.com/a?b=1");
    EXPECT_EQ(noteKey(url("https://example.com/a#")), "https://example.com/a");
    EXPECT_EQ(noteKey(url("HTTPS://Example.com")), "https://example.com/");
}

TEST_F(NotesFixture, AddressesThatDifferOnlyByFragmentShareOneNote) {
    store.setNote("remember", url("https://example.com/page#top"));
    auto note = store.note(url("https://example.com/page#bottom"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->url, "https://example.com/page");
    EXPECT_EQ(note->body, "remember");
    EXPECT_EQ(note->updatedAt, dateFromSecondsSince1970(1'700'000'001));
    EXPECT_FALSE(store.note(url("https://example.com/other")));
}

TEST_F(NotesFixture, BlankBodyDeletesAndOtherBodiesAreStoredAsTyped) {
    auto page = url("https://example.com/");
    store.setNote("\n\n  first line\n\n", page);
    EXPECT_EQ(store.note(page)->body, "\n\n  first line\n\n");
    store.setNote(" \n\t \n", page);
    EXPECT_FALSE(store.note(page));
    EXPECT_TRUE(store.allNotes().empty());
}

TEST_F(NotesFixture, SavingAgainReplacesTheBodyAndMovesTheNoteToTheTop) {
    auto a = url("https://a.example/"), b = url("https://b.example/");
    store.setNote("a1", a);
    store.setNote("b1", b);
    store.setNote("a2", a);
    auto notes = store.allNotes();
    ASSERT_EQ(notes.size(), 2u);
    // The third save stamps a2 with second 3, which puts it ahead of b1 from second 2.
    EXPECT_EQ(notes[0], (PageNote{"https://a.example/", "a2", dateFromSecondsSince1970(1'700'000'003)}));
    EXPECT_EQ(notes[1].body, "b1");
}

TEST_F(NotesFixture, DatabaseErrorsGiveNothing) {
    db->execute("DROP TABLE notes");
    store.setNote("lost", url("https://a.example/"));
    EXPECT_FALSE(store.note(url("https://a.example/")));
    EXPECT_TRUE(store.allNotes().empty());
}
