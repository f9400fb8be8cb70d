/*
 * Tests a reader that loads the bookmarks table in several steps and must end with the same rows,
 * in the same order, as the bridge's single select statement. The fixture fills a table with many
 * ties in the sort columns and steps the reader to its end. A callback between steps lets a test
 * change the table, or make it unreadable, in the middle of a read.
 */
#include "sync/BookmarkTableReader.hpp"

#include "app/ProfileDatabase.hpp"
#include "support/sync/UnreadableTable.hpp"
#include "sync/BookmarkSyncBridge.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace quarn;

namespace {

struct BookmarkTableReaderTest : ::testing::Test {
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    BookmarkStore store{db};

    // Rows in a scrambled table order with many ties on parent, position and time,
    // top-level rows among them, and parents whose ids sort by byte, not by letter.
    void fill(int rows) {
        // By byte the ids run "Z", "a", "a0", "b" and then the accented one, whose first byte is
        // 0xc3. The empty entry stands for the top level: it gets no folder, and its rows get a
        // NULL parent.
        const std::vector<std::string> parents = {"", "b", "a", "Z", "\xc3\x89t\xc3\xa9", "a0"};
        for (const auto& id : parents)
            if (!id.empty())
                db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at) "
                            "VALUES(?, NULL, 1, ?, NULL, 0, 5)",
                            {id, "Folder " + id});
        // The fixed seed gives the same rows on every run, so a failure can be repeated.
        std::mt19937 random(11);
        for (int i = 0; i < rows; ++i) {
            const auto& parent = parents[random() % parents.size()];
            // Four positions and three times under six parents give 72 combinations, so 700 rows
            // must tie often. The random start of the id keeps id order apart from insertion
            // order, and the index at its end keeps ids unique.
            db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at) "
                        "VALUES(?, ?, 0, ?, ?, ?, ?)",
                        {"row" + std::to_string(random()) + "-" + std::to_string(i),
                         parent.empty() ? SQLValue() : SQLValue(parent), "Row " + std::to_string(i),
                         "https://row" + std::to_string(i) + ".test/", static_cast<int64_t>(random() % 4),
                         1000.0 + static_cast<double>(random() % 3) * 0.25});
        }
    }
    std::vector<Bookmark> statement() { return store.fetch(std::string(BookmarkSyncBridge::kSelectAll)); }

    // Steps the reader to its end, running `between` after each step that leaves more.
    template <typename F>
    size_t run(BookmarkTableReader& reader, F&& between) {
        // Counts the last step too, the one that returns false. A read of three steps calls
        // `between` with 1 and 2 and returns 3.
        size_t steps = 1;
        while (reader.step()) {
            between(steps);
            ++steps;
        }
        return steps;
    }
};

TEST_F(BookmarkTableReaderTest, GivesTheRowsOfTheStatementInItsOrder) {
    for (int rows : {0, 1, 249, 250, 700}) {
        db->execute("DELETE FROM bookmarks");
        // Adds five folders besides the rows asked for, so even the 0 case reads a table of five.
        fill(rows);
        BookmarkTableReader reader(store);
        const size_t steps = run(reader, [](size_t) {});
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(reader.bookmarks(), statement()) << rows;
        // Shows that the large table really is read in pieces; the write and failure tests below
        // depend on that.
        if (rows == 700) EXPECT_GT(steps, 2u);
    }
}

TEST_F(BookmarkTableReaderTest, AWriteBetweenPiecesGivesTheTableAsItIsAfterIt) {
    fill(700);
    // After the first piece: a row already read deleted, the last row moved to the first
    // position, and a new row added.
    BookmarkTableReader reader(store);
    // Changes the table once, after the first piece. The result is compared with a statement run
    // afterwards, so rows from before the write must not remain in it.
    run(reader, [&](size_t step) {
        if (step != 1) return;
        db->execute("DELETE FROM bookmarks WHERE rowid = (SELECT MIN(rowid) FROM bookmarks WHERE is_folder = 0)");
        db->execute("UPDATE bookmarks SET position = -1 WHERE rowid = (SELECT MAX(rowid) FROM bookmarks)");
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at) "
                    "VALUES('late', NULL, 0, 'Late', 'https://late.test/', 0, 1)");
    });
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.bookmarks(), statement());
}

TEST_F(BookmarkTableReaderTest, ATableThatStopsReadingMidwayFailsTheWholeRead) {
    fill(700);
    BookmarkTableReader reader(store);
    // Declared outside the callback so that the table stays unreadable for the remaining steps.
    std::optional<test::UnreadableTable> unreadable;
    run(reader, [&](size_t step) {
        if (step == 1) unreadable.emplace(*db, "bookmarks");
    });
    // The first piece was read well, yet the read as a whole must report failure, so that a part
    // of the table is not taken for all of it.
    EXPECT_TRUE(reader.failed());
}

}  // namespace
