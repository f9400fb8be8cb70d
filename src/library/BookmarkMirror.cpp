/*
 * Keeps a sorted in-memory copy of the bookmarks table in step with the database. Temporary
 * triggers call an SQL function that collects touched rowids in Changes; withRows and withEdits,
 * under the connection's lock, have bringUpToDate drain that set and read either just those rows
 * (apply) or the whole table (reload). The first fill takes another path: readNext, stepped by the
 * constructor and then by the loader, gathers chunks in readRows_ and moves them to rows_ at the
 * end. version_ and journal_ record edits that moved nothing, so a reader can patch what it shows.
 * When a read fails, the callers get false and must ask the table.
 */
#include "library/BookmarkMirror.hpp"

#include "app/SQLiteDatabase.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

namespace quarn {

namespace {

// Guards the set below, which mirrors of different connections share; a connection's own lock
// would not cover it.
std::mutex registryMutex;
std::set<sqlite3*> mirroredConnections;

// Each change hands the rowids it touched to the mirror.
const char* const kTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS quarn_bookmarks_insert AFTER INSERT ON main.bookmarks\n"
    "BEGIN SELECT quarn_bookmarks_changed(NEW.rowid); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS quarn_bookmarks_update AFTER UPDATE ON main.bookmarks\n"
    "BEGIN SELECT quarn_bookmarks_changed(OLD.rowid, NEW.rowid); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS quarn_bookmarks_delete AFTER DELETE ON main.bookmarks\n"
    "BEGIN SELECT quarn_bookmarks_changed(OLD.rowid); END",
};
const char* const kDropTriggers[] = {
    "DROP TRIGGER IF EXISTS temp.quarn_bookmarks_insert",
    "DROP TRIGGER IF EXISTS temp.quarn_bookmarks_update",
    "DROP TRIGGER IF EXISTS temp.quarn_bookmarks_delete",
};
// SQLite itself evaluates `is_folder = 0`, so the leaf flag follows the table's comparison and not
// the decoder's reading of the column.
const char* const kSelectAll = "SELECT rowid AS quarn_rowid, is_folder = 0 AS quarn_leaf, * FROM bookmarks";
const char* const kSelectOne =
    "SELECT rowid AS quarn_rowid, is_folder = 0 AS quarn_leaf, * FROM bookmarks WHERE rowid = ?";

// Beyond this many changed rows, reading the whole table again is cheaper.
constexpr size_t kMaxPendingRows = 256;
// Edits remembered for readers that patch what they showed; a reader further
// behind reads everything again.
constexpr size_t kMaxJournal = 1024;

// Only the bytes A to Z change. The bytes of a multi-byte UTF-8 character lie outside that range,
// so "ÄB" becomes "Äb".
std::string foldASCII(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Newest first; equal times in the order of the table.
bool comesBefore(const BookmarkMirror::Entry& a, const BookmarkMirror::Entry& b) {
    // Rowids are unique, so no two rows tie: (time 5, row 9), (5, 2), (7, 4) sort to (7, 4), (5,
    // 2), (5, 9). The sorts and the insertion in apply must share this order.
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return a.rowid < b.rowid;
}

// Whether the new row sits where the old one did, in the tree and in the
// newest-first order, under the same id.
bool samePlace(const BookmarkMirror::Entry& a, const BookmarkMirror::Entry& b) {
    // Title, address and tags are left out on purpose: a difference there alone is an edit in
    // place. The position is compared twice because the bookmark holds an integer and the entry a
    // double; a change from 1.2 to 1.4 shows in the second.
    return a.bookmark->id == b.bookmark->id && a.bookmark->parentID == b.bookmark->parentID &&
           a.bookmark->isFolder == b.bookmark->isFolder && a.bookmark->position == b.bookmark->position &&
           a.bookmark->createdAt == b.bookmark->createdAt && a.leaf == b.leaf && a.position == b.position &&
           a.plainTreeKeys == b.plainTreeKeys && a.createdAt == b.createdAt;
}

}  // namespace

// The rows changed on this connection since the mirror last looked; filled by the triggers.
struct BookmarkMirror::Changes {
    std::mutex mutex;
    std::set<int64_t> rowids;
    bool overflow = false;  // too many to list: read everything again

    // Runs inside the writing statement, once per changed row. An update passes the old and the
    // new rowid, since it may change the rowid itself. The size is tested before inserting: 256
    // different rowids fit, and the next value sets overflow, even a repeated one. Only the reader
    // that drains the set clears the flag.
    static void record(sqlite3_context* context, int count, sqlite3_value** values) {
        auto& changes = **static_cast<std::shared_ptr<Changes>*>(sqlite3_user_data(context));
        std::lock_guard guard(changes.mutex);
        for (int i = 0; i < count; ++i) {
            if (changes.rowids.size() >= kMaxPendingRows || sqlite3_value_type(values[i]) != SQLITE_INTEGER)
                changes.overflow = true;
            else
                changes.rowids.insert(sqlite3_value_int64(values[i]));
        }
        sqlite3_result_null(context);
    }
    // SQLite calls this when the function is removed or replaced, or the connection closes. Until
    // then the heap-held shared_ptr keeps Changes alive for the triggers.
    static void release(void* data) { delete static_cast<std::shared_ptr<Changes>*>(data); }
};

// Reads rows of the mirror's statements into entries.
class BookmarkMirror::RowReader {
public:
    // Keeps the statement and a reference to the decoder, so both must outlive the reader.
    RowReader(sqlite3_stmt* statement, const Decoder& decode) : statement_(statement), decode_(decode) {
        // Column names as the store's rows have them: a later column of a name wins.
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            std::string name = sqlite3_column_name(statement, c);
            auto same = std::find_if(names_.begin(), names_.end(), [&](const auto& n) { return n.first == name; });
            if (same != names_.end())
                same->second = c;
            else
                names_.emplace_back(std::move(name), c);
        }
        cells_.resize(static_cast<size_t>(columns));
    }

    // The entry of the current row; none when its time is not a number (the
    // table's order of such rows is its own business).
    std::optional<Entry> entry() {
        for (size_t c = 0; c < cells_.size(); ++c) cells_[c] = readSQLiteCell(statement_, static_cast<int>(c));
        const auto* rowid = cell("quarn_rowid");
        const auto* createdAt = cell("created_at");
        // Callers don't skip such a row but abandon the whole read, as a copy with a row missing
        // would give wrong answers.
        if (!rowid || !rowid->asInt() || !createdAt || !createdAt->asNumber()) return std::nullopt;
        Entry entry;
        entry.rowid = *rowid->asInt();
        entry.createdAt = *createdAt->asNumber();
        entry.bookmark = std::make_shared<const Bookmark>(decode_([this](const char* column) { return cell(column); }));
        const auto text = [&](const char* column) {
            const auto* value = cell(column);
            return value ? value->asText() : nullptr;
        };
        const auto* title = text("title");
        const auto* url = text("url");
        const auto* tags = text("tags");
        entry.title = title ? foldASCII(*title) : std::string();
        entry.hasURL = url != nullptr;
        entry.url = url ? foldASCII(*url) : std::string();
        entry.tags = tags ? foldASCII(*tags) : std::string();
        const auto* leaf = cell("quarn_leaf");
        // In SQL a null `is_folder` makes the comparison null. A cell without an integer counts as
        // not a leaf, just as the row would fail that test in a WHERE clause.
        entry.leaf = leaf && leaf->asInt().value_or(0) != 0;
        const auto* parent = cell("parent_id");
        const auto* position = cell("position");
        const auto number = position ? position->asNumber() : std::nullopt;
        entry.position = number.value_or(0);
        // A position that is not a number is stored as 0 above; the false flag tells readers not
        // to order by that 0.
        entry.plainTreeKeys = (!parent || parent->isNull() || parent->asText()) && number;
        return entry;
    }

private:
    // The pointer leads into cells_, which the next entry() overwrites, so it is good for the
    // current row only.
    const SQLValue* cell(const char* column) const {
        for (const auto& [name, index] : names_)
            if (name == column) return &cells_[static_cast<size_t>(index)];
        return nullptr;
    }

    sqlite3_stmt* statement_;
    const Decoder& decode_;
    std::vector<std::pair<std::string, int>> names_;
    std::vector<SQLValue> cells_;
};

BookmarkMirror::BookmarkMirror(std::shared_ptr<SQLiteDatabase> db, Decoder decode)
    : db_(std::move(db)),
      decode_(std::move(decode)),
      changes_(std::make_shared<Changes>()),
      loader_(*db_, [this] { return readNext(); }) {
    std::lock_guard guard(db_->lock());
    // Triggers made inside someone's transaction would vanish with its rollback.
    if (sqlite3_get_autocommit(db_->handle())) available_ = setUp();
    // With available_ and firstRead_ both false, bringUpToDate refuses from now on; set-up is not
    // tried again.
    if (!available_) {
        loader_.giveUp();
        return;
    }
    // A small table is read whole here (its only chunk, then the rows put in
    // place); a larger one goes on in the background.
    firstRead_ = true;
    // With 120 rows, this step reads and sorts them and the second moves them into rows_. If the
    // first step fails, firstRead_ is false and the second is skipped.
    if (auto put = readNext(); put && *put) (*put)();
    if (firstRead_ && readComplete_)
        if (auto put = readNext(); put && *put) (*put)();
}

BookmarkMirror::~BookmarkMirror() {
    // Comes before taking the lock: the loader's steps run under that lock, so waiting for one
    // while holding it would not end.
    loader_.stop();
    std::lock_guard guard(db_->lock());
    // A second mirror on the same connection never became available; cleaning up here would remove
    // the first one's triggers.
    if (available_) tearDown();
}

// Claims the connection, registers the function, then makes the triggers, which need the function
// whenever they fire. Each failure after the claim gives it back.
bool BookmarkMirror::setUp() {
    sqlite3* handle = db_->handle();
    {
        std::lock_guard guard(registryMutex);
        if (!mirroredConnections.insert(handle).second) return false;
    }
    // SQLite owns this from the registration on and calls release even when registering fails, so
    // the error branch must not delete it.
    auto* data = new std::shared_ptr<Changes>(changes_);
    const int rc = sqlite3_create_function_v2(handle, "quarn_bookmarks_changed", -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, data,
                                              &Changes::record, nullptr, nullptr, &Changes::release);
    if (rc != SQLITE_OK) {
        std::lock_guard guard(registryMutex);
        mirroredConnections.erase(handle);
        return false;
    }
    try {
        for (const char* sql : kTriggers) db_->execute(sql);
    } catch (const SQLiteError&) {
        // Some of the triggers may exist already; the drops use IF EXISTS, so a partial set is
        // fine.
        tearDown();
        return false;
    }
    return true;
}

void BookmarkMirror::tearDown() {
    // The triggers call the function, so they go first.
    for (const char* sql : kDropTriggers) {
        // Caught one by one, so a failed drop neither stops the rest nor escapes the destructor.
        try {
            db_->execute(sql);
        } catch (const SQLiteError&) {
        }
    }
    // Null callbacks remove the function. Name, argument count and encoding must match those of
    // setUp.
    sqlite3_create_function_v2(db_->handle(), "quarn_bookmarks_changed", -1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    std::lock_guard guard(registryMutex);
    mirroredConnections.erase(db_->handle());
}

int64_t BookmarkMirror::pragma(const char* name) {
    auto statement = db_->prepare(std::string("PRAGMA ") + name);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) throw db_->error(sqlite3_errcode(db_->handle()));
    return sqlite3_column_int64(statement.get(), 0);
}

void BookmarkMirror::load() {
    std::lock_guard guard(db_->lock());
    if (firstRead_) loader_.start();
}

void BookmarkMirror::whenLoaded(std::function<void()> fn) {
    load();
    loader_.whenLoaded(std::move(fn));
}

// Starts the read first, or there might be nothing to wait for. The caller must not hold the
// connection's lock, which the read's steps need.
void BookmarkMirror::waitUntilLoaded() {
    load();
    loader_.waitUntilLoaded();
}

// Called with the connection's lock held; true means rows_ may be used.
bool BookmarkMirror::bringUpToDate() {
    if (firstRead_) {
        // The first read puts the rows in place and takes the changes made meanwhile.
        loader_.start();
        return false;
    }
    // Leaves the recorded rowids alone while a transaction is open, so they are still there after
    // its commit or rollback.
    if (!available_ || !sqlite3_get_autocommit(db_->handle())) return false;
    try {
        // Both versions are read before the rows. If another connection commits in between, the
        // stored number is already old and the next call reads again, so the commit isn't missed.
        const int64_t schemaVersion = pragma("schema_version");
        const int64_t dataVersion = pragma("data_version");
        if (loaded_ && schemaVersion != loadedSchemaVersion_) {
            // A changed table may have lost its triggers: make them again.
            for (const char* sql : kTriggers) db_->execute(sql);
            loaded_ = false;
        }
        std::set<int64_t> changed;
        bool overflow = false;
        {
            std::lock_guard changesGuard(changes_->mutex);
            changed.swap(changes_->rowids);
            overflow = std::exchange(changes_->overflow, false);
        }
        // Commits of other connections name no rows: read everything again.
        if (!loaded_ || overflow || dataVersion != loadedDataVersion_) {
            loadedDataVersion_ = dataVersion;
            loadedSchemaVersion_ = schemaVersion;
            loaded_ = reload();
        } else if (!changed.empty()) {
            loaded_ = apply(changed);
        }
        // rows_ may be half filled now. Since loaded_ is false, the next call tries a full reload.
        if (!loaded_) forgetEdits();
        return loaded_;
    } catch (const SQLiteError&) {
        loaded_ = false;
        forgetEdits();
        return false;
    }
}

// Moves both counters past every version handed out: from version 7 with a journal since 4, both
// become 8, and a reader at 7 must read everything.
void BookmarkMirror::forgetEdits() {
    ++version_;
    journalFrom_ = version_;
    journal_.clear();
}

bool BookmarkMirror::withRows(const std::function<void(const std::vector<Entry>&)>& fn) {
    std::lock_guard guard(db_->lock());
    if (!bringUpToDate()) return false;
    // The entries are valid only during the call; a reader may keep the shared bookmark but not a
    // pointer to an Entry.
    fn(rows_);
    return true;
}

bool BookmarkMirror::withEdits(uint64_t since,
                               const std::function<void(const std::vector<Entry>&, const Edits&)>& fn) {
    std::lock_guard guard(db_->lock());
    if (!bringUpToDate()) return false;
    Edits edits;
    edits.version = version_;
    // Versions start at 1, so a reader that has nothing yet can pass 0 and gets `known` false.
    edits.known = since >= journalFrom_ && since <= version_;
    if (edits.known) {
        std::set<int64_t> rowids;
        // Skips entries up to and including `since`. With (5, 12), (6, 3), (6, 12) and since 5,
        // rows 3 and 12 remain; the set lists a row once however often it was edited.
        for (auto at = std::upper_bound(journal_.begin(), journal_.end(), std::pair{since, INT64_MAX});
             at != journal_.end(); ++at)
            rowids.insert(at->second);
        for (const Entry& row : rows_)
            if (rowids.contains(row.rowid)) edits.edited.push_back(&row);
    }
    fn(rows_, edits);
    return true;
}

void BookmarkMirror::restartFirstRead(int64_t schemaVersion, int64_t dataVersion) {
    readRows_.clear();
    readCursor_ = 0;
    readComplete_ = false;
    readSchemaVersion_ = schemaVersion;
    readDataVersion_ = dataVersion;
    // Every row is read from here on: changes before now are in what it reads.
    std::lock_guard changesGuard(changes_->mutex);
    changes_->rowids.clear();
    changes_->overflow = false;
}

// No value means the first read is over. An empty function means there is nothing to put away but
// the read goes on. Otherwise the function must run before the next call, which builds on its
// result.
std::optional<std::function<void()>> BookmarkMirror::readNext() {
    if (!firstRead_) return std::nullopt;
    const auto fail = [this]() -> std::function<void()> {
        // The table answers, and the rows are read as before the first read.
        firstRead_ = false;
        // The next bringUpToDate then tries to read the whole table in one go with reload().
        loaded_ = false;
        forgetEdits();
        readRows_.clear();
        return [this] { loader_.giveUp(); };
    };
    try {
        const int64_t schemaVersion = pragma("schema_version");
        const int64_t dataVersion = pragma("data_version");
        if (readSchemaVersion_ < 0) {
            restartFirstRead(schemaVersion, dataVersion);
        } else if (schemaVersion != readSchemaVersion_ || dataVersion != readDataVersion_) {
            // Another connection's commit names no rows, and a changed table may have
            // lost its triggers: everything is read again.
            if (schemaVersion != readSchemaVersion_)
                for (const char* sql : kTriggers) db_->execute(sql);
            restartFirstRead(schemaVersion, dataVersion);
        }
        if (readComplete_) {
            std::set<int64_t> changed;
            bool overflow = false;
            {
                std::lock_guard changesGuard(changes_->mutex);
                changed.swap(changes_->rowids);
                overflow = std::exchange(changes_->overflow, false);
            }
            if (overflow) {
                restartFirstRead(schemaVersion, dataVersion);
                return std::function<void()>();
            }
            forgetEdits();
            rows_ = std::move(readRows_);
            // A moved-from vector has no specified content, hence the clear.
            readRows_.clear();
            loadedSchemaVersion_ = schemaVersion;
            loadedDataVersion_ = dataVersion;
            // Rows written while the read went on are read again.
            if (!(changed.empty() || apply(changed))) return fail();
            loaded_ = true;
            firstRead_ = false;
            return [this] { loader_.setLoaded(true); };
        }
        // Continues by rowid and not by offset, so rows added or deleted behind the cursor between
        // chunks don't shift the rest. After cursor 812 come up to 500 rows from 813 on.
        auto statement = db_->prepare(std::string(kSelectAll) + " WHERE rowid > ? ORDER BY rowid LIMIT ?",
                                      {readCursor_, kChunkRows});
        RowReader reader(statement.get(), decode_);
        auto chunk = std::make_shared<std::vector<Entry>>();
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            auto entry = reader.entry();
            if (!entry) return fail();
            readCursor_ = entry->rowid;
            chunk->push_back(std::move(*entry));
        }
        // The loop also ends on errors; only SQLITE_DONE proves that the chunk is complete.
        if (rc != SQLITE_DONE) return fail();
        // Exactly 500 rows look like a full chunk, so such a table takes one more, empty chunk to
        // finish.
        const bool last = static_cast<int64_t>(chunk->size()) < kChunkRows;
        // Put away and sorted without the connection's lock.
        return [this, chunk, last] {
            readRows_.insert(readRows_.end(), std::make_move_iterator(chunk->begin()),
                             std::make_move_iterator(chunk->end()));
            if (!last) return;
            std::sort(readRows_.begin(), readRows_.end(), comesBefore);
            readComplete_ = true;
        };
    } catch (const SQLiteError&) {
        return fail();
    }
}

// On false, rows_ is left incomplete; the caller must keep loaded_ false.
bool BookmarkMirror::reload() {
    forgetEdits();
    rows_.clear();
    auto statement = db_->prepare(kSelectAll);
    RowReader reader(statement.get(), decode_);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        auto entry = reader.entry();
        if (!entry) return false;
        rows_.push_back(std::move(*entry));
    }
    if (rc != SQLITE_DONE) return false;
    std::sort(rows_.begin(), rows_.end(), comesBefore);
    return true;
}

// Takes the old entries of the changed rows out, reads each row again and inserts it in order. On
// false those rows may be missing from rows_, so the caller must not use them.
bool BookmarkMirror::apply(const std::set<int64_t>& changed) {
    std::unordered_map<int64_t, Entry> before;
    std::erase_if(rows_, [&](Entry& entry) {
        if (!changed.contains(entry.rowid)) return false;
        before.emplace(entry.rowid, std::move(entry));
        return true;
    });
    // Raised once for the batch, so its edits share one version.
    ++version_;
    bool inPlace = true;
    std::vector<int64_t> edited;
    for (const int64_t rowid : changed) {
        auto old = before.find(rowid);
        auto statement = db_->prepare(kSelectOne, {rowid});
        RowReader reader(statement.get(), decode_);
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) {  // deleted
            // A row inserted and deleted since the last look is in neither place and changes
            // nothing.
            if (old != before.end()) inPlace = false;
            continue;
        }
        if (rc != SQLITE_ROW) return false;
        auto entry = reader.entry();
        if (!entry) return false;
        if (old == before.end() || !samePlace(old->second, *entry))
            inPlace = false;
        else if (!(*old->second.bookmark == *entry->bookmark))
            edited.push_back(rowid);
        // std::move is only a cast here: upper_bound still compares the intact entry, and insert
        // moves it afterwards.
        rows_.insert(std::upper_bound(rows_.begin(), rows_.end(), *entry, comesBefore), std::move(*entry));
    }
    // With 1020 edits in the journal, 4 more fit and 5 do not. The result is still true: rows_ is
    // right, only the history is dropped.
    if (!inPlace || journal_.size() + edited.size() > kMaxJournal) {
        forgetEdits();
        return true;
    }
    // `changed` runs in ascending order, so the journal stays sorted by version and rowid, as the
    // search in withEdits requires.
    for (const int64_t rowid : edited) journal_.emplace_back(version_, rowid);
    return true;
}

}  // namespace quarn
