/*
 * Checks that SyncRecord::fromRow makes a record out of whatever a row holds, falling back to
 * defaults instead of failing. The first test feeds it rows built by hand, each differing from a
 * complete row in one column; the second puts odd values into a real table and reads them through
 * SyncDatabase.
 */
#include "sync/SyncRecord.hpp"

#include "sync/SyncDatabase.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarn {
namespace {

TEST(SyncRecord, RowsAreReadLeniently) {
    using Row = SQLiteDatabase::Row;
    // Each column has its expected kind here, and base below is the record it must give; the two
    // have to be changed together.
    const Row full = {{"collection", SQLValue("history")}, {"key", SQLValue("k")},     {"json", SQLValue("{}")},
                      {"modified_at", SQLValue(1.25)},     {"deleted", SQLValue(0)},   {"server_seq", SQLValue(7)},
                      {"dirty", SQLValue(1)},              {"remote_id", SQLValue("r")}};
    // Works on a copy, so cases don't affect one another. insert_or_assign matters because a plain
    // insert would leave the column's existing value in place.
    auto with = [&](const char* column, SQLValue value) {
        Row row = full;
        row.insert_or_assign(column, std::move(value));
        return row;
    };
    auto without = [&](const char* column) {
        Row row = full;
        row.erase(column);
        return row;
    };
    const SyncRecord base{"history", "k", "{}", 1.25, false, 7, true, "r"};
    // Applies one change to a copy of base, so every other field is also checked to be unaffected
    // by the odd column.
    auto expect = [&](auto change) {
        SyncRecord r = base;
        change(r);
        return r;
    };
    // Numbers convert, texts don't: the integer 12 is a valid time but the text "12" gives 0.
    // Reals in integer columns lose their fraction toward zero, so -3.9 becomes -3 and a deleted
    // of 0.9 becomes 0, hence false. 1e30 is clamped to the largest 64-bit integer.
    struct Case {
        const char* name;
        Row row;
        SyncRecord record;
    } cases[] = {
        {"every column of its kind", full, base},
        {"an empty row", Row{}, SyncRecord{}},
        {"collection not text", with("collection", SQLValue(3)), expect([](auto& r) { r.collection = ""; })},
        {"key missing", without("key"), expect([](auto& r) { r.key = ""; })},
        {"json null", with("json", SQLValue()), expect([](auto& r) { r.json = ""; })},
        {"json holding a zero byte", with("json", SQLValue(std::string("a\0b", 3))),
         expect([](auto& r) { r.json = std::string("a\0b", 3); })},
        {"time as an integer", with("modified_at", SQLValue(12)), expect([](auto& r) { r.modifiedAt = 12; })},
        {"time as text", with("modified_at", SQLValue("12")), expect([](auto& r) { r.modifiedAt = 0; })},
        {"deleted as a real", with("deleted", SQLValue(0.9)), expect([](auto& r) { r.deleted = false; })},
        {"deleted as any other integer", with("deleted", SQLValue(-2)), expect([](auto& r) { r.deleted = true; })},
        {"deleted as text", with("deleted", SQLValue("1")), expect([](auto& r) { r.deleted = false; })},
        {"sequence as a real", with("server_seq", SQLValue(-3.9)), expect([](auto& r) { r.serverSeq = -3; })},
        {"sequence beyond 64 bits", with("server_seq", SQLValue(1e30)),
         expect([](auto& r) { r.serverSeq = std::numeric_limits<int64_t>::max(); })},
        {"sequence null", with("server_seq", SQLValue()), expect([](auto& r) { r.serverSeq = 0; })},
        {"dirty as a real", with("dirty", SQLValue(2.5)), expect([](auto& r) { r.dirty = true; })},
        {"dirty missing", without("dirty"), expect([](auto& r) { r.dirty = false; })},
        {"remote id not text", with("remote_id", SQLValue(5)), expect([](auto& r) { r.remoteID.reset(); })},
        {"remote id null", with("remote_id", SQLValue()), expect([](auto& r) { r.remoteID.reset(); })},
    };
    for (const auto& c : cases) EXPECT_TRUE(SyncRecord::fromRow(c.row) == c.record) << c.name;
}

TEST(SyncRecord, ValuesOfOtherKindsInTheTableAreReadLeniently) {
    // SQLite keeps a value that its column's affinity cannot convert, and a blob as it is.
    SyncDatabase mirror;
    // Neither 'soon' nor 'yes' is a number, so they read as 0 and false. 2.75 becomes 2, and 1.5
    // becomes 1, hence dirty. The blob holds the bytes of "42" but isn't text, so the remote id
    // stays empty.
    mirror.db().execute(
        "INSERT INTO records(collection, key, json, modified_at, deleted, server_seq, dirty, remote_id) "
        "VALUES('c', 'k', 'J', 'soon', 'yes', 2.75, 1.5, x'3432')");
    auto record = mirror.record("c", "k");
    ASSERT_TRUE(record);
    EXPECT_TRUE(*record == (SyncRecord{"c", "k", "J", 0, false, 2, true, std::nullopt}));
}

}  // namespace
}  // namespace quarn
