#pragma once

#include "app/SQLValue.hpp"
#include "base/Dates.hpp"
#include "library/Bookmark.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

class BrowserWindowState;

// The bookmark editor of a window without its widgets: which bookmark it
// opens, its four fields, and what Save, Delete and Cancel write to the
// profile's bookmarks. A fresh model serves each opening of the sheet.
// Main thread only.
class BookmarkEditorModel {
public:
    static constexpr const char* kFolderQuery =
        "SELECT * FROM bookmarks WHERE is_folder = 1 ORDER BY title COLLATE NOCASE";
    static constexpr const char* kInsertStatement =
        "INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
        "VALUES(?,?,?,?,?,?,?,?)";

    explicit BookmarkEditorModel(BrowserWindowState& state);

    // Picks the bookmark to edit (the window's editingBookmark, else the
    // bookmark of the selected tab's address) and fills the fields from it,
    // or from the selected tab when adding.
    void appear();

    std::string title;
    std::string url;
    std::string tags;
    std::string folderID;  // empty for the top level

    const std::optional<Bookmark>& existing() const { return existing_; }
    std::string heading() const;
    // The address text, exactly as typed, parses as an address with a scheme.
    bool canSave() const;
    // Every folder of the profile as (title, id), read afresh at each call;
    // none when the query fails.
    std::vector<std::pair<std::string, std::string>> folders() const;

    void save();
    // Only while editing.
    void remove();
    void cancel();

    // The values the insert of a new bookmark binds, in the statement's order.
    static std::vector<SQLValue> insertValues(const std::string& id, const std::optional<std::string>& parentID,
                                              const std::string& title, const std::string& url, int64_t position,
                                              Date createdAt, const std::vector<std::string>& tags);
    // The tags text split at its commas, empty pieces dropped.
    static std::vector<std::string> splitTags(const std::string& text);

    // Everything the editor's closing clears on the window, also when the
    // editor goes without its own buttons (dismissed, window closed).
    static void close(BrowserWindowState& state);

private:
    BrowserWindowState& state_;
    std::optional<Bookmark> existing_;
};

}  // namespace quarn
