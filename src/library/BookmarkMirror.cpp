#include "library/BookmarkMirror.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace quarn {

namespace {

std::mutex registryMutex;
std::set<sqlite3*> mirroredConnections;

const char* const kTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS quarn_bookmarks_insert AFTER INSERT ON main.bookmarks\n"
    "BEGIN SELECT quarn_bookmarks_changed(); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS quarn_bookmarks_update AFTER UPDATE ON main.bookmarks\n"
    "BEGIN SELECT quarn_bookmarks_changed(); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS quarn_bookmarks_delete AFTER DELETE ON main.bookmarks\n"
    "BEGIN SELECT quarn_bookmarks_changed(); END",
};
const char* const kDropTriggers[] = {
    "DROP TRIGGER IF EXISTS temp.quarn_bookmarks_insert",
    "DROP TRIGGER IF EXISTS temp.quarn_bookmarks_update",
    "DROP TRIGGER IF EXISTS temp.quarn_bookmarks_delete",
};

// A cell as the connection's rows hold it.
SQLValue readCell(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return SQLValue(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return SQLValue(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const int bytes = sqlite3_column_bytes(statement, column);
            return SQLValue(std::string(text ? text : "", text ? static_cast<size_t>(bytes) : 0));
        }
        default:  // NULL and BLOB
            return SQLValue();
    }
}

std::string foldASCII(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

}  // namespace

// Counts the table's changes on this connection; bumped by the triggers.
struct BookmarkMirror::Counter {
    std::atomic<int64_t> changes{0};

    static void bump(sqlite3_context* context, int, sqlite3_value**) {
        auto* counter = static_cast<std::shared_ptr<Counter>*>(sqlite3_user_data(context));
        ++(*counter)->changes;
        sqlite3_result_null(context);
    }
    static void release(void* data) { delete static_cast<std::shared_ptr<Counter>*>(data); }
};

BookmarkMirror::BookmarkMirror(std::shared_ptr<SQLiteDatabase> db, Decoder decode)
    : db_(std::move(db)), decode_(std::move(decode)), counter_(std::make_shared<Counter>()) {
    std::lock_guard guard(db_->lock());
    // Triggers made inside someone's transaction would vanish with its rollback.
    if (!sqlite3_get_autocommit(db_->handle())) return;
    available_ = setUp();
}

BookmarkMirror::~BookmarkMirror() {
    std::lock_guard guard(db_->lock());
    if (available_) tearDown();
}

bool BookmarkMirror::setUp() {
    sqlite3* handle = db_->handle();
    {
        std::lock_guard guard(registryMutex);
        if (!mirroredConnections.insert(handle).second) return false;
    }
    auto* data = new std::shared_ptr<Counter>(counter_);
    const int rc = sqlite3_create_function_v2(handle, "quarn_bookmarks_changed", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, data,
                                              &Counter::bump, nullptr, nullptr, &Counter::release);
    if (rc != SQLITE_OK) {
        std::lock_guard guard(registryMutex);
        mirroredConnections.erase(handle);
        return false;
    }
    try {
        for (const char* sql : kTriggers) db_->execute(sql);
    } catch (const SQLiteError&) {
        tearDown();
        return false;
    }
    return true;
}

void BookmarkMirror::tearDown() {
    // The triggers call the function, so they go first.
    for (const char* sql : kDropTriggers) {
        try {
            db_->execute(sql);
        } catch (const SQLiteError&) {
        }
    }
    sqlite3_create_function_v2(db_->handle(), "quarn_bookmarks_changed", 0, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    std::lock_guard guard(registryMutex);
    mirroredConnections.erase(db_->handle());
}

int64_t BookmarkMirror::pragma(const char* name) {
    auto statement = db_->prepare(std::string("PRAGMA ") + name);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) throw db_->error(sqlite3_errcode(db_->handle()));
    return sqlite3_column_int64(statement.get(), 0);
}

bool BookmarkMirror::withRows(const std::function<void(const std::vector<Entry>&)>& fn) {
    std::lock_guard guard(db_->lock());
    if (!available_ || !sqlite3_get_autocommit(db_->handle())) return false;
    try {
        const int64_t schemaVersion = pragma("schema_version");
        const int64_t dataVersion = pragma("data_version");
        if (loaded_ && schemaVersion != loadedSchemaVersion_) {
            // A changed table may have lost its triggers: make them again.
            for (const char* sql : kTriggers) db_->execute(sql);
            loaded_ = false;
        }
        if (!loaded_ || dataVersion != loadedDataVersion_ || counter_->changes.load() != loadedChanges_) {
            loadedChanges_ = counter_->changes.load();
            loadedDataVersion_ = dataVersion;
            loadedSchemaVersion_ = schemaVersion;
            if (!(loaded_ = reload())) return false;
        }
    } catch (const SQLiteError&) {
        loaded_ = false;
        return false;
    }
    fn(rows_);
    return true;
}

bool BookmarkMirror::reload() {
    rows_.clear();
    auto statement = db_->prepare("SELECT rowid AS quarn_rowid, * FROM bookmarks WHERE is_folder = 0");
    sqlite3_stmt* step = statement.get();
    // Column names as the store's rows have them: a later column of a name wins.
    const int columns = sqlite3_column_count(step);
    std::vector<std::pair<std::string, int>> names;
    for (int c = 0; c < columns; ++c) {
        std::string name = sqlite3_column_name(step, c);
        auto same = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == name; });
        if (same != names.end())
            same->second = c;
        else
            names.emplace_back(std::move(name), c);
    }
    std::vector<SQLValue> cells(static_cast<size_t>(columns));
    const Cells lookup = [&](const char* column) -> const SQLValue* {
        for (const auto& [name, index] : names)
            if (name == column) return &cells[static_cast<size_t>(index)];
        return nullptr;
    };

    std::vector<std::pair<double, Entry>> loaded;
    int rc;
    while ((rc = sqlite3_step(step)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) cells[static_cast<size_t>(c)] = readCell(step, c);
        const auto* rowid = lookup("quarn_rowid");
        const auto* createdAt = lookup("created_at");
        // Times that are not numbers sort in ways left to the table.
        if (!rowid || !rowid->asInt() || !createdAt || !createdAt->asNumber()) return false;
        Entry entry;
        entry.rowid = *rowid->asInt();
        entry.bookmark = decode_(lookup);
        const auto text = [&](const char* column) { const auto* cell = lookup(column); return cell ? cell->asText() : nullptr; };
        const auto* title = text("title");
        const auto* url = text("url");
        const auto* tags = text("tags");
        entry.title = title ? foldASCII(*title) : std::string();
        entry.hasURL = url != nullptr;
        entry.url = url ? foldASCII(*url) : std::string();
        entry.tags = tags ? foldASCII(*tags) : std::string();
        loaded.emplace_back(*createdAt->asNumber(), std::move(entry));
    }
    if (rc != SQLITE_DONE) return false;
    // Newest first; equal times in the order of the table.
    std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second.rowid < b.second.rowid;
    });
    rows_.reserve(loaded.size());
    for (auto& [time, entry] : loaded) rows_.push_back(std::move(entry));
    return true;
}

}  // namespace quarn
