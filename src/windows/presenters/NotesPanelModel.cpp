/*
 * Ties the editor's text to the note it was loaded from: beginLoad sets the page, finishLoad reads
 * its note and records the key, and textChanged saves only while that key matches the page.
 */
#include "windows/presenters/NotesPanelModel.hpp"

#include "app/NotesStore.hpp"

namespace quarn {

namespace {

std::optional<std::string> keyOf(const std::optional<Url>& page) {
    if (!page) return std::nullopt;
    return noteKey(*page);
}

}  // namespace

void NotesPanelModel::beginLoad(std::optional<Url> page) {
    loadedKey_.clear();
    page_ = std::move(page);
}

std::optional<std::string> NotesPanelModel::finishLoad(const std::optional<Url>& page) {
    // Compares note keys, not whole addresses, so a load for another address with the same key
    // still counts. Two absent pages match as well.
    if (keyOf(page) != keyOf(page_)) return std::nullopt;
    std::string body;
    if (page_)
        if (auto note = store_.note(*page_)) body = note->body;
    text_ = body;
    loadedKey_ = keyOf(page_).value_or("");
    return body;
}

void NotesPanelModel::textChanged(const std::string& text) {
    text_ = text;
    if (!page_ || loadedKey_ != noteKey(*page_)) return;
    store_.setNote(text, *page_);
    ++revision_;
}

std::vector<PageNote> NotesPanelModel::otherNotes() const {
    auto notes = store_.allNotes();
    if (!page_) return notes;
    const std::string own = noteKey(*page_);
    // The url of a note is compared with a note key, not with the page's full address.
    std::erase_if(notes, [&](const PageNote& note) { return note.url == own; });
    return notes;
}

void NotesPanelModel::deleteNote(const PageNote& note) {
    auto address = Url::parse(note.url);
    if (!address) return;
    store_.setNote("", *address);
    ++revision_;
}

}  // namespace quarn
