#pragma once

#include "app/PageNote.hpp"
#include "base/Url.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

class NotesStore;

// The state of the notes panel: the text of the page's note in the editor, the
// key of the note that text was loaded for, and a revision raised by every save
// so the list of other notes is read again.
//
// A change of page first empties `loadedKey`; until the page's note has been
// loaded, an edit writes nothing. So the text of one page never lands in the
// note of another while the page changes, however late the load comes.
class NotesPanelModel {
public:
    explicit NotesPanelModel(NotesStore& store) : store_(store) {}

    // The page changed (or the panel is shown): the editor now belongs to `page`
    // and nothing is saved until finishLoad.
    void beginLoad(std::optional<Url> page);
    // Reads the note of the page the load began for and gives the text the editor
    // shows; the caller sets it without treating it as an edit. A load for a page
    // that is no longer the editor's changes nothing and gives none.
    std::optional<std::string> finishLoad(const std::optional<Url>& page);
    // The user changed the text: saved at once under the editor's page when its
    // note is the one loaded (a text of only white space deletes the note).
    void textChanged(const std::string& text);

    // Every note but the page's own, most recently saved first.
    std::vector<PageNote> otherNotes() const;
    // "Delete Note" on another note; an unreadable address does nothing.
    void deleteNote(const PageNote& note);

    const std::string& text() const { return text_; }
    const std::string& loadedKey() const { return loadedKey_; }
    int revision() const { return revision_; }
    const std::optional<Url>& page() const { return page_; }

private:
    NotesStore& store_;
    std::optional<Url> page_;
    std::string text_;
    std::string loadedKey_;
    int revision_ = 0;
};

}  // namespace quarn
