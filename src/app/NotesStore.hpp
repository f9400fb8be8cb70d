#pragma once

#include "app/PageNote.hpp"
#include "app/SQLiteDatabase.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class Url;

// The key a page's note is stored under: its address without the fragment.
std::string noteKey(const Url& page);

// Page notes in the profile database. Never fails loudly: reads give nothing or an
// empty list, failed writes are dropped.
class NotesStore {
public:
    using Clock = std::function<Date()>;

    explicit NotesStore(std::shared_ptr<SQLiteDatabase> db, Clock now = std::chrono::system_clock::now);

    const std::shared_ptr<SQLiteDatabase>& db() const { return db_; }

    std::optional<PageNote> note(const Url& page);
    // Saves the body as typed; a body of only white space deletes the note.
    void setNote(const std::string& body, const Url& page);
    // Most recently saved first.
    std::vector<PageNote> allNotes();

private:
    std::shared_ptr<SQLiteDatabase> db_;
    Clock now_;
};

}  // namespace quarn
