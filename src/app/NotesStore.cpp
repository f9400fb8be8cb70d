/*
 * Keeps at most one note per page in the notes table, with reads and writes of a page going
 * through the same key, so addresses that differ only in their fragment share a note. Database
 * errors stop here, so a caller cannot tell a failed read from a missing note.
 */
#include "app/NotesStore.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"

namespace quarn {

namespace {

// A missing column or unsuitable value gives an empty text, or the start of 1970 for the date,
// instead of an error.
PageNote noteFrom(const SQLiteDatabase::Row& row) {
    auto text = [&](const char* column) {
        auto it = row.find(column);
        auto* value = it == row.end() ? nullptr : it->second.asText();
        return value ? *value : std::string();
    };
    auto it = row.find("updated_at");
    double seconds = it == row.end() ? 0 : it->second.asNumber().value_or(0);
    return {text("url"), text("body"), dateFromSecondsSince1970(seconds)};
}

}  // namespace

std::string noteKey(const Url& page) { return page.withoutFragment().absoluteString(); }

NotesStore::NotesStore(std::shared_ptr<SQLiteDatabase> db, Clock now) : db_(std::move(db)), now_(std::move(now)) {}

std::optional<PageNote> NotesStore::note(const Url& page) {
    try {
        auto rows = db_->query("SELECT url, body, updated_at FROM notes WHERE url = ?", {noteKey(page)});
        if (rows.empty()) return std::nullopt;
        return noteFrom(rows.front());
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

void NotesStore::setNote(const std::string& body, const Url& page) {
    const std::string key = noteKey(page);
    try {
        // Trimming only decides between deleting and saving; the stored body keeps its outer white
        // space.
        if (text::trimWhitespace(body).empty()) {
            db_->execute("DELETE FROM notes WHERE url = ?", {key});
        } else {
            // Saving again overwrites the page's row and renews its time, which moves the note to
            // the front of allNotes.
            db_->execute("INSERT INTO notes(url, body, updated_at) VALUES(?,?,?) ON CONFLICT(url) DO UPDATE SET "
                         "body = excluded.body, updated_at = excluded.updated_at",
                         {key, body, secondsSince1970(now_())});
        }
    } catch (const SQLiteError&) {
    }
}

std::vector<PageNote> NotesStore::allNotes() {
    std::vector<PageNote> notes;
    try {
        for (const auto& row : db_->query("SELECT url, body, updated_at FROM notes ORDER BY updated_at DESC"))
            notes.push_back(noteFrom(row));
    } catch (const SQLiteError&) {
        // Drops notes already gathered, so no partial list is returned.
        return {};
    }
    return notes;
}

}  // namespace quarn
