/*
 * Carries a bookmark from the database into editable fields and back. appear() chooses the target
 * and fills the public fields; save() and remove() then write to the profile's store. existing_,
 * set only in appear(), decides between inserting and updating, so appear() has to run first.
 * Saving, deleting and cancelling all finish in close(), which resets the window state the editor
 * shares with other views.
 */
#include "windows/presenters/BookmarkEditorModel.hpp"

#include "app/ProfileContext.hpp"
#include "app/SQLiteError.hpp"
#include "base/I18n.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "library/BookmarkStore.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

namespace quarn {

namespace {

// Compares the address text exactly and skips folders. There is no ORDER BY, so when several
// bookmarks share an address, SQLite decides which one comes first and is edited.
constexpr const char* kBookmarkOfAddress = "SELECT * FROM bookmarks WHERE is_folder = 0 AND url = ?";
constexpr const char* kBookmarkByID = "SELECT * FROM bookmarks WHERE id = ?";
constexpr const char* kDeleteStatement = "DELETE FROM bookmarks WHERE id = ?";

std::string joined(const std::vector<std::string>& pieces, const char* separator) {
    std::string out;
    for (const auto& piece : pieces) {
        if (!out.empty()) out += separator;
        out += piece;
    }
    return out;
}

}  // namespace

// Only a reference is kept, so the window state must outlive the model.
BookmarkEditorModel::BookmarkEditorModel(BrowserWindowState& state) : state_(state) {}

void BookmarkEditorModel::appear() {
    std::optional<Bookmark> target = state_.editingBookmark();
    const auto tab = state_.selectedTab();
    if (!target && tab && tab->url()) {
        auto rows = state_.profile->bookmarks->fetch(kBookmarkOfAddress, {tab->url()->absoluteString()});
        if (!rows.empty()) target = std::move(rows.front());
    }
    existing_ = target;
    // When adding, tags and folderID are left untouched; in a fresh model they are empty, which
    // means no tags and the top level.
    if (!target) {
        if (tab) {
            title = tab->displayTitle();
            url = tab->url() ? tab->url()->absoluteString() : "";
        }
        return;
    }
    title = target->title;
    url = target->url.value_or("");
    tags = joined(target->tags, ", ");
    folderID = target->parentID.value_or("");
}

std::string BookmarkEditorModel::heading() const {
    return existing_ ? tr("Edit Bookmark") : tr("Add Bookmark");
}

// save() does not repeat this check, so the caller has to consult it before saving.
bool BookmarkEditorModel::canSave() const {
    const auto parsed = Url::parse(url);
    return parsed && !parsed->scheme().empty();
}

std::vector<std::pair<std::string, std::string>> BookmarkEditorModel::folders() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& folder : state_.profile->bookmarks->fetch(kFolderQuery)) out.emplace_back(folder.title, folder.id);
    return out;
}

std::vector<std::string> BookmarkEditorModel::splitTags(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        // Capping npos at the text's size lets the last piece end there, after which start passes
        // the size and the loop stops. Pieces are not trimmed: "a, b,,c" gives "a", " b" and "c".
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// The order must match the column list of kInsertStatement, because the placeholders are bound by
// position. The literal 0 is is_folder: this insert makes bookmarks, not folders.
std::vector<SQLValue> BookmarkEditorModel::insertValues(const std::string& id, const std::optional<std::string>& parentID,
                                                        const std::string& title, const std::string& url,
                                                        int64_t position, Date createdAt,
                                                        const std::vector<std::string>& tags) {
    // Stored as seconds since the clock's epoch, with the fraction kept.
    const double created = std::chrono::duration<double>(createdAt.time_since_epoch()).count();
    return {SQLValue(id),     SQLValue::optionalText(parentID), SQLValue(0),       SQLValue(title),
            SQLValue(url),    SQLValue(position),               SQLValue(created), SQLValue(joined(normalizeTags(tags), ","))};
}

void BookmarkEditorModel::save() {
    auto& store = *state_.profile->bookmarks;
    const auto pieces = splitTags(tags);
    // Reverses appear(), which shows a missing parent as an empty folderID, so an untouched
    // top-level bookmark compares equal to its old parent below.
    const std::optional<std::string> parent = folderID.empty() ? std::nullopt : std::optional(folderID);

    if (!existing_) {
        // A new bookmark without a title is listed under its address.
        const std::string storedTitle = title.empty() ? url : title;
        const auto values = insertValues(Uuid::random().toString(), parent, storedTitle, url, store.nextPosition(parent),
                                         state_.environment.now(), pieces);
        try {
            store.db()->execute(kInsertStatement, values);
        } catch (const SQLiteError&) {
            // The lists reload from the database: what was stored is what shows.
        }
        close(state_);
        return;
    }

    // Deleted meanwhile (another window, a sync run): writing would bring
    // nothing back, so say so instead of pretending to have saved.
    if (store.fetch(kBookmarkByID, {existing_->id}).empty()) {
        close(state_);
        state_.toast = tr("This bookmark no longer exists.");
        return;
    }
    // Starting from a copy keeps the values this editor does not show, such as the identifier. The
    // copy also keeps the old parent; a new folder is applied separately by move().
    Bookmark changed = *existing_;
    changed.title = title;
    changed.url = url;
    changed.tags = pieces;
    store.update(changed);
    // Skipped when the folder is the same, so an ordinary edit requests no move.
    if (parent != existing_->parentID) store.move(existing_->id, parent, std::nullopt);
    close(state_);
}

// A failed delete is swallowed and the sheet still closes; the revision raised in close() marks
// the bookmarks as changed either way.
void BookmarkEditorModel::remove() {
    if (!existing_) return;
    try {
        state_.profile->bookmarks->db()->execute(kDeleteStatement, {existing_->id});
    } catch (const SQLiteError&) {
    }
    close(state_);
}

void BookmarkEditorModel::cancel() {
    close(state_);
}

// Static, so it can run with only the window state and no model at hand. It closes whichever sheet
// is open, not just this editor's, and raises the revision even after a cancel.
void BookmarkEditorModel::close(BrowserWindowState& state) {
    state.editingBookmark = std::nullopt;
    state.bookmarksRevision = state.bookmarksRevision() + 1;
    if (state.sheet() != OverlaySheet::none) state.sheet = OverlaySheet::none;
}

}  // namespace quarn
