/*
 * Reads and writes the bookmarks table and turns its rows into Bookmark values and trees. Search,
 * tree reading, the tag list and the first bookmarks go to an in-memory mirror first, and to an
 * SQL statement when the mirror does not answer. Reading, visiting and importing a tree keep their
 * own list of pending levels instead of recursing. Inserting, upserting and moving hold the
 * database lock from the look at the table to the write that depends on it. A statement's
 * SQLiteError is caught here and becomes an empty result, false, nullopt or an unexpected value.
 */
#include "library/BookmarkStore.hpp"

#include "base/Text.hpp"
#include "base/Uuid.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

namespace {

// The eight values are bound by place, so this column order must match the value list in insert(),
// just as kUpsert must match the one in upsert().
const std::string kInsert =
    "INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) VALUES(?,?,?,?,?,?,?,?)";
// The update part leaves out is_folder and created_at, so a row that exists keeps its kind and
// creation time whatever arrives.
const std::string kUpsert =
    "INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) VALUES(?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(id) DO UPDATE SET parent_id = excluded.parent_id, title = excluded.title, url = excluded.url,\n"
    "    position = excluded.position, tags = excluded.tags";
const std::string kSelectRow = "SELECT * FROM bookmarks WHERE id = ?";
const std::string kSelectChildren = "SELECT * FROM bookmarks WHERE parent_id = ? ORDER BY position, created_at";
// A separate statement because in SQL parent_id = NULL is true for no row.
const std::string kSelectTopLevel = "SELECT * FROM bookmarks WHERE parent_id IS NULL ORDER BY position, created_at";

// Cuts a stored tag list at its commas and skips empty pieces: "a,,b" gives a and b, and an empty
// text gives no tags.
std::vector<std::string> splitTags(std::string_view joined) {
    std::vector<std::string> tags;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t comma = joined.find(',', start);
        if (comma == std::string_view::npos) comma = joined.size();
        if (comma > start) tags.emplace_back(joined.substr(start, comma - start));
        start = comma + 1;
    }
    return tags;
}

// Undoes splitTags() as long as no tag is empty or holds a comma, so the writers in this class
// pass their tags through normalizeTags() first.
std::string joinTags(const std::vector<std::string>& tags) {
    std::string joined;
    for (const auto& tag : tags) {
        if (!joined.empty()) joined += ',';
        joined += tag;
    }
    return joined;
}

// Decodes one row through a lookup by column name, so that rows from a statement and rows in the
// mirror become bookmarks by the same rules. The lookup gives null for a column it does not have.
Bookmark bookmarkFromCells(const BookmarkMirror::Cells& cell) {
    auto text = [&](const char* column) {
        auto* value = cell(column);
        return value && value->asText() ? *value->asText() : std::string();
    };
    // Keeps "no value" apart from an empty text, which matters for the parent: nullopt means the
    // top level.
    auto optionalText = [&](const char* column) -> std::optional<std::string> {
        auto* value = cell(column);
        if (value && value->asText()) return *value->asText();
        return std::nullopt;
    };
    Bookmark b;
    b.id = text("id");
    b.parentID = optionalText("parent_id");
    auto* isFolder = cell("is_folder");
    // A missing or non-numeric cell counts as 0, which makes the row a bookmark and not a folder.
    b.isFolder = isFolder && isFolder->asNumber().value_or(0) != 0;
    b.title = text("title");
    b.url = optionalText("url");
    b.tags = splitTags(text("tags"));
    auto* position = cell("position");
    b.position = position ? position->asTruncatedInt().value_or(0) : 0;
    auto* createdAt = cell("created_at");
    b.createdAt = dateFromSecondsSince1970(createdAt ? createdAt->asNumber().value_or(0) : 0);
    return b;
}

Bookmark bookmarkFrom(const SQLiteDatabase::Row& row) {
    return bookmarkFromCells([&](const char* column) -> const SQLValue* {
        auto it = row.find(column);
        return it == row.end() ? nullptr : &it->second;
    });
}

}  // namespace

// Keeps the first of equal tags, in the order given. The comma is replaced because it separates
// tags in the stored column: " Work ", "work" and "a,b" become "work" and "a b".
std::vector<std::string> normalizeTags(const std::vector<std::string>& tags) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const auto& tag : tags) {
        std::string t = text::toLower(text::trimSpaces(tag));
        std::replace(t.begin(), t.end(), ',', ' ');
        // Tested after all the rewriting, so tags that differ only in case, outer blanks or comma
        // against blank count as repeated.
        if (t.empty() || !seen.insert(t).second) continue;
        kept.push_back(std::move(t));
    }
    return kept;
}

// The mirror is built from db_ and not from db, which has been moved from by then; this relies on
// db_ being declared before mirror_. It gets the same decoder as the statements here.
BookmarkStore::BookmarkStore(std::shared_ptr<SQLiteDatabase> db, Clock now)
    : db_(std::move(db)), now_(std::move(now)), mirror_(std::make_unique<BookmarkMirror>(db_, bookmarkFromCells)) {}

BookmarkStore::~BookmarkStore() = default;

void BookmarkStore::whenLoaded(Scheduler& scheduler, std::function<void()> fn) {
    // The mirror's callback does no more than post, so fn runs from the scheduler and not wherever
    // the mirror finishes its read. The scheduler is held by reference.
    mirror_->whenLoaded([&scheduler, fn = std::move(fn)] { scheduler.post(fn); });
}

std::vector<Bookmark> BookmarkStore::fetch(const std::string& sql, const std::vector<SQLValue>& values) {
    return tryFetch(sql, values).value_or(std::vector<Bookmark>());
}

// All or nothing: rows decoded before an error are dropped, and the caller gets the error instead
// of a shortened list.
std::expected<std::vector<Bookmark>, SQLiteError> BookmarkStore::tryFetch(const std::string& sql,
                                                                          const std::vector<SQLValue>& values) {
    std::vector<Bookmark> result;
    try {
        for (const auto& r : db_->query(sql, values)) result.push_back(bookmarkFrom(r));
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
    return result;
}

// To read on, pass the rowid of the last row received. Continuing from a rowid and not from an
// offset means that rows deleted between two calls do not shift the later ones. The rowid is
// selected under its own name because * leaves it out.
std::expected<std::vector<BookmarkStore::StoredRow>, SQLiteError> BookmarkStore::tryFetchAfter(int64_t afterRowID,
                                                                                              int64_t limit) {
    std::vector<StoredRow> result;
    try {
        for (const auto& r : db_->query("SELECT rowid AS quarn_rowid, * FROM bookmarks WHERE rowid > ? "
                                        "ORDER BY rowid LIMIT ?",
                                        {afterRowID, limit})) {
            StoredRow row;
            row.rowid = r.at("quarn_rowid").asInt().value_or(0);
            row.createdAt = r.at("created_at").asNumber().value_or(0);
            row.bookmark = bookmarkFrom(r);
            result.push_back(std::move(row));
        }
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
    return result;
}

// SQLite sorts NULL before other values, so the top level comes first, and the rows of each parent
// stand together in their own order.
const std::string BookmarkStore::kTreeOrder = "SELECT * FROM bookmarks ORDER BY parent_id, position, created_at";

std::vector<Bookmark> BookmarkStore::firstBookmarks(size_t limit) {
    std::vector<Bookmark> first;
    using Entry = BookmarkMirror::Entry;
    // The statement's order; rows equal in all three keys come in table order.
    auto before = [](const Entry* a, const Entry* b) {
        // An empty optional compares less than any text, which puts the top level first just as
        // NULL does in the statement.
        if (a->bookmark->parentID != b->bookmark->parentID) return a->bookmark->parentID < b->bookmark->parentID;
        if (a->bookmark->position != b->bookmark->position) return a->bookmark->position < b->bookmark->position;
        if (a->createdAt != b->createdAt) return a->createdAt < b->createdAt;
        return a->rowid < b->rowid;
    };
    if (mirror_->withRows([&](const std::vector<Entry>& rows) {
            std::vector<const Entry*> kept;
            for (const auto& row : rows)
                if (row.leaf && row.hasURL && !row.bookmark->isFolder) kept.push_back(&row);
            // Only the rows to be returned are put in order, not all that qualify. The smaller of
            // the two counts keeps the range inside the list: a limit of 10 with 4 rows sorts 4.
            const size_t n = std::min(limit, kept.size());
            std::partial_sort(kept.begin(), kept.begin() + static_cast<ptrdiff_t>(n), kept.end(), before);
            for (size_t i = 0; i < n; ++i) first.push_back(*kept[i]->bookmark);
        }))
        return first;
    // Reached when the mirror did not answer. The test before each row also makes a limit of 0
    // give nothing.
    for (auto& bookmark : fetch(kTreeOrder)) {
        if (first.size() == limit) break;
        if (!bookmark.isFolder && bookmark.url) first.push_back(std::move(bookmark));
    }
    return first;
}

std::vector<Bookmark> BookmarkStore::search(std::string_view query, int64_t limit) {
    // Both ways of searching start from this one trimmed and lower-cased text, so they cannot
    // differ over how the query was typed.
    const std::string q = text::toLower(text::trimSpaces(query));
    // On every keystroke: from the rows in memory, exactly as the statements below
    // would answer; the table itself for what the mirror cannot answer alike.
    if (q.size() <= kMirroredQueryLength && text::isValidUtf8(q) && q.find('\0') == std::string::npos) {
        // Filled inside the callback and used only when withRows() returns true; otherwise the
        // statements below start afresh.
        std::vector<Bookmark> found;
        if (mirror_->withRows([&](const std::vector<BookmarkMirror::Entry>& rows) { found = searchRows(rows, q, limit); }))
            return found;
    }
    if (q.empty()) return fetch("SELECT * FROM bookmarks WHERE is_folder = 0 ORDER BY created_at DESC LIMIT ?", {limit});
    if (q.front() == '#') {
        const std::string tag = q.substr(1);
        std::vector<Bookmark> tagged;
        // The statement has no LIMIT because the tag is tested here, after the read: a limit in
        // SQL would count rows without the tag. Whole tags are compared, so "#work" does not find
        // "homework".
        for (auto& b : fetch("SELECT * FROM bookmarks WHERE is_folder = 0 ORDER BY created_at DESC")) {
            if (limit >= 0 && static_cast<int64_t>(tagged.size()) >= limit) break;
            if (std::find(b.tags.begin(), b.tags.end(), tag) != b.tags.end()) tagged.push_back(std::move(b));
        }
        return tagged;
    }
    // With % on both sides the text may stand anywhere in the column. The ESCAPE clauses are
    // needed for the escaped pattern to be read as plain text.
    const std::string pattern = "%" + escapeLikePattern(q) + "%";
    return fetch(
        "SELECT * FROM bookmarks WHERE is_folder = 0 AND\n"
        "(lower(title) LIKE ? ESCAPE '\\' OR lower(url) LIKE ? ESCAPE '\\' OR tags LIKE ? ESCAPE '\\')\n"
        "ORDER BY created_at DESC LIMIT ?",
        {pattern, pattern, pattern, limit});
}

// Takes rows in the order they are given and stops at the limit, so newest first depends on the
// order in which the mirror keeps them. Any change to the statements in search() has to be made
// here as well.
std::vector<Bookmark> BookmarkStore::searchRows(const std::vector<BookmarkMirror::Entry>& rows, const std::string& q,
                                                int64_t limit) {
    // LIMIT with a negative count has no limit.
    const auto full = [&](const std::vector<Bookmark>& found) {
        return limit >= 0 && static_cast<int64_t>(found.size()) >= limit;
    };
    std::vector<Bookmark> found;
    if (q.empty()) {
        for (const auto& row : rows) {
            if (full(found)) break;
            if (row.leaf) found.push_back(*row.bookmark);
        }
        return found;
    }
    if (q.front() == '#') {
        // A lone "#" leaves an empty tag, and since splitTags() yields no empty tags, it finds
        // nothing.
        const std::string tag = q.substr(1);
        for (const auto& row : rows) {
            if (full(found)) break;
            const auto& tags = row.bookmark->tags;
            if (row.leaf && std::find(tags.begin(), tags.end(), tag) != tags.end()) found.push_back(*row.bookmark);
        }
        return found;
    }
    // LIKE '%text%' folds ASCII letters only, as lower() does.
    std::string needle = q;
    for (char& c : needle)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& row : rows) {
        if (full(found)) break;
        if (!row.leaf) continue;
        // The needle is in lower case and these texts are compared byte for byte, so the mirror's
        // title, url and tags must already be folded. A row without an address is not tested on
        // it, as NULL matches no LIKE.
        if (row.title.find(needle) != std::string::npos || (row.hasURL && row.url.find(needle) != std::string::npos) ||
            row.tags.find(needle) != std::string::npos)
            found.push_back(*row.bookmark);
    }
    return found;
}

// One past the highest position in the level: 5 after a highest of 4, and 0 for an empty level,
// whose missing maximum becomes -1. Gaps are not filled. Hold the database lock from this call
// until the insert, or two rows can get the same position. A failed read also gives 0.
int64_t BookmarkStore::nextPosition(const std::optional<std::string>& parentID) {
    try {
        auto rows = parentID
                        ? db_->query("SELECT COALESCE(MAX(position), -1) + 1 AS p FROM bookmarks WHERE parent_id = ?",
                                     {*parentID})
                        : db_->query("SELECT COALESCE(MAX(position), -1) + 1 AS p FROM bookmarks WHERE parent_id IS NULL");
        if (rows.empty()) return 0;
        auto it = rows.front().find("p");
        return it == rows.front().end() ? 0 : it->second.asTruncatedInt().value_or(0);
    } catch (const SQLiteError&) {
        return 0;
    }
}

// Writes the id and position as given, so the caller chooses both. A folder is stored without an
// address even if the bookmark carries one. False means the statement failed, for instance on an
// id already in the table.
bool BookmarkStore::insert(const Bookmark& b) {
    try {
        db_->execute(kInsert, {b.id, SQLValue::optionalText(b.parentID), b.isFolder ? 1 : 0, b.title,
                               b.isFolder ? SQLValue() : SQLValue::optionalText(b.url), b.position,
                               secondsSince1970(b.createdAt), joinTags(normalizeTags(b.tags))});
        return true;
    } catch (const SQLiteError&) {
        return false;
    }
}

std::optional<Bookmark> BookmarkStore::addFolder(const std::string& title, const std::optional<std::string>& parentID) {
    Bookmark folder;
    folder.id = Uuid::random().toString();
    folder.parentID = parentID;
    folder.isFolder = true;
    folder.title = title;
    folder.createdAt = now_();
    // Held until the row is in, so that nobody else can take the position found by nextPosition()
    // in between.
    std::lock_guard guard(db_->lock());
    folder.position = nextPosition(parentID);
    if (!insert(folder)) return std::nullopt;
    return folder;
}

// An id that is not in the table matches no row, so nothing is added; the parent and position stay
// as they are.
void BookmarkStore::update(const Bookmark& b) {
    try {
        db_->execute("UPDATE bookmarks SET title = ?, url = ?, tags = ? WHERE id = ?",
                     {b.title, SQLValue::optionalText(b.url), joinTags(normalizeTags(b.tags)), b.id});
    } catch (const SQLiteError&) {
    }
}

// Nullopt stands for a missing row as well as a failed read; callers cannot tell the two apart.
std::optional<Bookmark> BookmarkStore::row(const std::string& id) {
    // Asked for every step up a folder chain and every bookmark a sync places:
    // the compiled statement is kept.
    try {
        auto rows = db_->queryCached(kSelectRow, {id});
        if (rows.empty()) return std::nullopt;
        return bookmarkFrom(rows.front());
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

std::vector<Bookmark> BookmarkStore::children(const std::optional<std::string>& parentID) {
    return parentID ? fetch(kSelectChildren, {*parentID}) : fetch(kSelectTopLevel);
}

// Climbs from id one parent at a time. With c inside b inside a, isWithin(c, a) compares c, b and
// then a, and returns true. The comparison comes before the lookup, so a row is within itself even
// if it is not stored. A missing row or one without a parent ends the climb with false.
bool BookmarkStore::isWithin(const std::string& id, const std::string& ancestor) {
    std::string current = id;
    for (int looked = 0; looked < kAncestorLimit; ++looked) {
        if (current == ancestor) return true;
        auto r = row(current);
        if (!r || !r->parentID) return false;
        current = *r->parentID;
    }
    // A chain this long is treated as a cycle rather than trusted.
    return true;
}

void BookmarkStore::upsert(const Bookmark& b) {
    // The test for a loop and the write belong together: a move in between could make the parent
    // just tested a descendant of this row.
    std::lock_guard guard(db_->lock());
    std::optional<std::string> parentID = b.parentID;
    // The climb starts at the new parent: meeting b.id on the way up means the row would contain
    // itself. A parent that is not stored yet passes, so a child may arrive before its folder.
    if (parentID && isWithin(*parentID, b.id)) parentID.reset();
    try {
        db_->executeCached(kUpsert, {b.id, SQLValue::optionalText(parentID), b.isFolder ? 1 : 0, b.title,
                               SQLValue::optionalText(b.url), b.position, secondsSince1970(b.createdAt),
                               joinTags(normalizeTags(b.tags))});
    } catch (const SQLiteError&) {
    }
}

// Works out the new order of the target level first, then writes the parent and all positions in
// one transaction, so a failure does not leave the level half numbered.
bool BookmarkStore::move(const std::string& id, const std::optional<std::string>& parentID,
                         std::optional<int64_t> index) {
    std::lock_guard guard(db_->lock());
    if (!row(id)) return false;
    if (parentID) {
        // Also catches moving a folder into itself, since a row counts as within itself.
        if (isWithin(*parentID, id)) return false;
        auto parent = row(*parentID);
        if (!parent || !parent->isFolder) return false;
    }
    std::vector<std::string> ids;
    // The row is left out of its own level, so moving within one folder takes the same path as
    // moving between two.
    for (const auto& sibling : children(parentID))
        if (sibling.id != id) ids.push_back(sibling.id);
    auto size = static_cast<int64_t>(ids.size());
    // The index counts places in the level without the moved row: in a, b, c, moving a to index 1
    // gives b, a, c. Values out of range go to the nearest end, so with two siblings 9 becomes 2
    // and -1 becomes 0.
    int64_t at = index ? std::clamp<int64_t>(*index, 0, size) : size;
    ids.insert(ids.begin() + at, id);

    try {
        // Claims the write lock at the start instead of at the first update. It has its own try
        // block because a failure here must not reach the ROLLBACK below, which would end a
        // transaction this call did not begin.
        db_->execute("BEGIN IMMEDIATE");
    } catch (const SQLiteError&) {
        return false;
    }
    try {
        db_->execute("UPDATE bookmarks SET parent_id = ? WHERE id = ?", {SQLValue::optionalText(parentID), id});
        // Numbers the whole level from 0, which also removes gaps and equal positions. The level
        // the row came from is not renumbered; a gap there does not change its order.
        for (size_t i = 0; i < ids.size(); ++i)
            db_->execute("UPDATE bookmarks SET position = ? WHERE id = ?", {static_cast<int64_t>(i), ids[i]});
        db_->execute("COMMIT");
        return true;
    } catch (const SQLiteError&) {
        // A failed rollback changes nothing for the caller, who gets false either way.
        try {
            db_->execute("ROLLBACK");
        } catch (const SQLiteError&) {
        }
        return false;
    }
}

namespace {

using Entry = BookmarkMirror::Entry;

// The mirror's rows by level, each level in kTreeOrder's order (rows equal in all
// its keys in table order): those under `parentID`, and every other parent's.
struct SortedLevels {
    std::vector<const Entry*> top;
    // The keys and pointers refer to the mirror's own rows, so a SortedLevels must not outlive the
    // withRows() callback in which it was filled.
    std::unordered_map<std::string_view, std::vector<const Entry*>> byParent;
};

// False when a row's parent or position is of a mixed kind, which orders as only
// the table knows.
bool sortLevels(const std::vector<Entry>& rows, const std::optional<std::string>& parentID, SortedLevels& levels) {
    auto before = [](const Entry* a, const Entry* b) {
        if (a->position != b->position) return a->position < b->position;
        if (a->createdAt != b->createdAt) return a->createdAt < b->createdAt;
        return a->rowid < b->rowid;
    };
    // Grouped first and each level sorted alone: levels are short, parent ids long.
    for (const auto& row : rows) {
        // Leaves the levels partly filled and unsorted, so on false the caller has to ignore them.
        if (!row.plainTreeKeys) return false;
        // When a parentID is given, rows without a parent fit neither branch and are left out,
        // since they cannot lie below it.
        if (row.bookmark->parentID == parentID)
            levels.top.push_back(&row);
        else if (row.bookmark->parentID)
            levels.byParent[*row.bookmark->parentID].push_back(&row);
    }
    std::sort(levels.top.begin(), levels.top.end(), before);
    for (auto& [parent, level] : levels.byParent) std::sort(level.begin(), level.end(), before);
    return true;
}

}  // namespace

void BookmarkStore::treeLevels(const std::optional<std::string>& parentID, std::vector<Bookmark>& top,
                               std::unordered_map<std::string, std::vector<Bookmark>>& byParent) {
    // Kept apart from the result of withRows(), which can be true although the callback gave up on
    // the order; the table is read in either case.
    bool plain = true;
    if (mirror_->withRows([&](const std::vector<Entry>& rows) {
            SortedLevels levels;
            plain = sortLevels(rows, parentID, levels);
            if (!plain) return;
            top.reserve(levels.top.size());
            for (const Entry* row : levels.top) top.push_back(*row->bookmark);
            byParent.reserve(levels.byParent.size());
            for (auto& [parent, group] : levels.byParent) {
                auto& level = byParent[std::string(parent)];
                level.reserve(group.size());
                for (const Entry* row : group) level.push_back(*row->bookmark);
            }
        }) &&
        plain)
        return;
    top.clear();
    byParent.clear();
    // The statement's order already sorts each parent's rows, so appending them one by one keeps
    // every level in order.
    for (auto& b : fetch(kTreeOrder)) {
        if (b.parentID == parentID)
            top.push_back(std::move(b));
        else if (b.parentID)
            byParent[*b.parentID].push_back(std::move(b));
    }
}

// Builds the tree from the top down by looking up each folder's rows by its id. Rows that cannot
// be reached from the start, such as those whose parent is not stored, do not appear.
std::vector<BookmarkNode> BookmarkStore::tree(const std::optional<std::string>& parentID) {
    // One statement for the whole table, in each level's own order, rather than one
    // per folder: a large collection has hundreds of folders.
    std::vector<Bookmark> top;
    std::unordered_map<std::string, std::vector<Bookmark>> byParent;
    treeLevels(parentID, top, byParent);
    auto level = [&](std::vector<Bookmark>&& rows) {
        std::vector<BookmarkNode> nodes;
        nodes.reserve(rows.size());
        for (auto& b : rows) nodes.emplace_back(std::move(b));
        return nodes;
    };
    // Level by level from a list of folders still to read, not one call per level:
    // rows from elsewhere can nest arbitrarily deep. A level is filled once and not
    // resized afterwards, so the pointers into it stay valid.
    std::vector<BookmarkNode> nodes = level(std::move(top));
    // A folder that was read already would make the tree endless.
    std::unordered_set<std::string> expanded;
    // The starting folder counts as read, so it is not filled again if it turns up below itself.
    if (parentID) expanded.insert(*parentID);
    std::vector<BookmarkNode*> pending;
    // Pushed from last to first because the list is taken from its end: folders A and B are pushed
    // as B, A, and A is read first.
    auto enqueue = [&](std::vector<BookmarkNode>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->bookmark.isFolder) pending.push_back(&*it);
    };
    enqueue(nodes);
    while (!pending.empty()) {
        BookmarkNode* folder = pending.back();
        pending.pop_back();
        if (!expanded.insert(folder->bookmark.id).second) continue;
        auto children = byParent.find(folder->bookmark.id);
        if (children == byParent.end()) continue;
        folder->children = level(std::move(children->second));
        // The rows have been moved into the tree, so the emptied entry goes too.
        byParent.erase(children);
        enqueue(folder->children);
    }
    return nodes;
}

namespace {

// A level of rows under one parent, in tree order; walked at most once, so no
// chain of parents can make a walk endless.
struct Group {
    std::vector<SharedBookmark> rows;
    bool taken = false;
};

// Visits depth first with a stack that holds one entry per open level. The visitor sees a folder
// before its children and decides by its result whether they are visited.
void walkLevels(const std::vector<SharedBookmark>& top, std::unordered_map<std::string_view, Group>& byParent,
                const BookmarkStore::TreeVisitor& visit) {
    struct Level {
        const std::vector<SharedBookmark>* rows;
        size_t next;
    };
    std::vector<Level> stack{{&top, 0}};
    while (!stack.empty()) {
        // Valid only until the push at the end of the loop, which can move the stack's elements.
        Level& level = stack.back();
        if (level.next == level.rows->size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before the row is visited, so once the levels below are done this
        // level goes on with the next row.
        const SharedBookmark& row = (*level.rows)[level.next++];
        // The top level alone on the stack gives 0; a row inside a folder of the top level has two
        // entries on the stack and gives 1.
        const int depth = static_cast<int>(stack.size()) - 1;
        const std::vector<SharedBookmark>* children = nullptr;
        if (row->isFolder)
            if (auto group = byParent.find(row->id); group != byParent.end() && !group->second.taken) {
                // Marked before the visit, so the group counts as used even when the visitor
                // declines to go into it.
                group->second.taken = true;
                children = &group->second.rows;
            }
        // Bookmarks, folders without rows and folders whose group was already walked are shown
        // with no children.
        if (!children) {
            visit(row, depth, {});
            continue;
        }
        // `level` is not used after this.
        if (visit(row, depth, *children) && !children->empty()) stack.push_back({children, 0});
    }
}

}  // namespace

void BookmarkStore::walkTree(const TreeVisitor& visit, const std::function<void(size_t rows)>& reserve) {
    bool plain = true;
    if (mirror_->withRows([&](const std::vector<Entry>& rows) {
            SortedLevels levels;
            plain = sortLevels(rows, std::nullopt, levels);
            // Gives up before the first visit, so that reading from the table afterwards shows no
            // row twice.
            if (!plain) return;
            auto bookmarks = [](const std::vector<const Entry*>& level) {
                std::vector<SharedBookmark> out;
                out.reserve(level.size());
                // Copies the shared pointer and not the bookmark.
                for (const Entry* row : level) out.push_back(row->bookmark);
                return out;
            };
            const std::vector<SharedBookmark> top = bookmarks(levels.top);
            std::unordered_map<std::string_view, Group> byParent;
            byParent.reserve(levels.byParent.size());
            for (auto& [parent, group] : levels.byParent) byParent.emplace(parent, Group{bookmarks(group)});
            // Counts every row in the mirror, including any that cannot be reached from the top
            // level, so it is an upper bound and not the number of visits.
            if (reserve) reserve(rows.size());
            walkLevels(top, byParent, visit);
        }) &&
        plain)
        return;
    // The table's own order, read once; no lock is held while visiting these.
    std::vector<SharedBookmark> top;
    std::unordered_map<std::string_view, Group> byParent;
    size_t count = 0;
    for (auto& b : fetch(kTreeOrder)) {
        auto shared = std::make_shared<const Bookmark>(std::move(b));
        ++count;
        if (!shared->parentID) {
            top.push_back(std::move(shared));
        } else {
            // The key views the shared row's own text, which stays where it is.
            const std::string_view parent = *shared->parentID;
            byParent[parent].rows.push_back(std::move(shared));
        }
    }
    if (reserve) reserve(count);
    walkLevels(top, byParent, visit);
}

// The set gives each tag once and in sorted order. Tags on folders count too.
std::vector<std::string> BookmarkStore::allTags() {
    std::set<std::string> tags;
    if (mirror_->withRows([&](const std::vector<BookmarkMirror::Entry>& rows) {
            for (const auto& row : rows)
                for (const auto& tag : row.bookmark->tags) tags.insert(tag);
        }))
        return {tags.begin(), tags.end()};
    try {
        // The condition also drops rows whose tags are NULL, as a comparison with NULL is not
        // true.
        for (const auto& row : db_->query("SELECT tags FROM bookmarks WHERE tags != ''")) {
            auto* text = row.at("tags").asText();
            if (!text) continue;
            for (auto& tag : splitTags(*text)) tags.insert(std::move(tag));
        }
    } catch (const SQLiteError&) {
        return {};
    }
    return {tags.begin(), tags.end()};
}

std::optional<uint64_t> BookmarkStore::treeVersion() {
    std::optional<uint64_t> version;
    // Asks from version 0 because just the current version is read here, not the edits. If the
    // callback does not run or returns early, the result stays empty.
    mirror_->withEdits(0, [&](const std::vector<BookmarkMirror::Entry>& rows, const BookmarkMirror::Edits& edits) {
        // treeLevels() asks the table when a row's keys are not plain.
        for (const auto& row : rows)
            if (!row.plainTreeKeys) return;
        version = edits.version;
    });
    return version;
}

std::optional<BookmarkStore::TreeEdits> BookmarkStore::editsSince(uint64_t version) {
    std::optional<TreeEdits> found;
    mirror_->withEdits(version, [&](const std::vector<BookmarkMirror::Entry>& rows, const BookmarkMirror::Edits& edits) {
        if (!edits.known) return;
        TreeEdits out;
        out.version = edits.version;
        // Without an edited row the tags are not collected, so an empty tag list then says nothing
        // about the collection.
        if (!edits.edited.empty()) {
            out.edited.reserve(edits.edited.size());
            // Copied because the entries belong to the mirror, while the result is used after the
            // callback ends.
            for (const auto* entry : edits.edited) out.edited.push_back(*entry->bookmark);
            std::set<std::string> tags;
            for (const auto& row : rows)
                for (const auto& tag : row.bookmark->tags) tags.insert(tag);
            out.tags.assign(tags.begin(), tags.end());
        }
        found = std::move(out);
    });
    return found;
}

// Each row is inserted on its own and not in one transaction, so rows already stored stay when a
// later one fails.
int64_t BookmarkStore::importNodes(const std::vector<BookmarkNode>& nodes, const std::optional<std::string>& parentID) {
    // Depth first in document order, with a list of levels instead of one call per
    // level: an imported tree can be deeper than the stack.
    struct Level {
        // Points into the caller's trees, which must stay unchanged until the import is done.
        const std::vector<BookmarkNode>* nodes;
        size_t next;
        std::optional<std::string> parentID;
    };
    std::vector<Level> levels{{&nodes, 0, parentID}};
    int64_t count = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.nodes->size()) {
            levels.pop_back();
            continue;
        }
        const BookmarkNode& node = (*level.nodes)[level.next++];
        Bookmark b = node.bookmark;
        // The id is always new, so the same tree can be imported twice. Children get this new id
        // as their parent and not the one in the source.
        b.id = Uuid::random().toString();
        b.parentID = level.parentID;
        {
            // Taken for one row at a time, so others can use the database during a long import;
            // the position is therefore asked for again for each row.
            std::lock_guard guard(db_->lock());
            b.position = nextPosition(b.parentID);
            // What cannot be inserted is skipped with everything below it.
            if (!insert(b)) continue;
        }
        // Anything that is not a folder counts as one bookmark, and children it may carry are not
        // imported.
        if (!b.isFolder)
            count += 1;
        else if (!node.children.empty())
            levels.push_back({&node.children, 0, b.id});  // `level` is not used after this
    }
    return count;
}

}  // namespace quarn
