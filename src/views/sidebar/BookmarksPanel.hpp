#pragma once

#include "base/Property.hpp"
#include "views/sidebar/LibraryRow.hpp"
#include "windows/presenters/BookmarksPanelContent.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stack.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace quarn {

class BrowserWindowState;
class KeyedList;
class SearchField;

// The sidebar's bookmarks: a search field, the tag strip and the bookmark tree
// (folders open every time the panel is made) or the search results, and a
// footer with New Folder and the import and export commands. Read again at
// every change of the query and of the window's bookmarks revision.
class BookmarksPanel : public Gtk::Box {
public:
    explicit BookmarksPanel(BrowserWindowState& state);
    ~BookmarksPanel() override;

    void reload();

    quarn::Property<std::string>& query() { return query_; }
    const BookmarksPanelContent& content() const { return loaded_->content; }
    // "tree", "results", "noBookmarks", "noResult" or "loading".
    std::string shownState() const;
    KeyedList* list() const { return list_; }
    // The row of a bookmark or folder while it is bound.
    LibraryRow* row(const std::string& bookmarkID) const;
    // A folder row's drop target, a bookmark row's drag source (while bound).
    Glib::RefPtr<Gtk::DropTarget> dropTargetOf(const std::string& folderID) const;
    std::string dragPayloadOf(const std::string& bookmarkID) const;
    // The rename field of the folder being renamed, while it is bound.
    Gtk::Entry* renameField() const;
    Gtk::Button* newFolderButton() const { return newFolder_; }
    Glib::RefPtr<Gio::SimpleActionGroup> footerActions() const { return footerActions_; }

    // What a full load gave: the content and its rows' keys and content (without
    // the rename field's mark). A tree is shared with later panels of the same
    // store until an edit, which copies it when another panel shows it too.
    struct Loaded {
        BookmarksPanelContent content;
        // The list holds the same rows (unless it shows the rename field);
        // changed in place only by their one holder.
        std::shared_ptr<std::vector<KeyedRow>> keyed;
        std::set<std::string> collapsed;
    };

private:
    Gtk::Widget* makeRow(size_t index);
    Gtk::Widget* makeTagStrip(const BookmarksPanelContent::Row& row);
    Gtk::Widget* makeFolderRow(const BookmarksPanelContent::Row& row);
    Gtk::Widget* makeBookmarkRow(const BookmarksPanelContent::Row& row);
    void commitRename(const Bookmark& folder);
    KeyedRow keyedRow(size_t index) const;
    // Patches the rows shown when the store's only changes were edits in place.
    bool reloadEdits();
    // The tree as loaded last for this store and these collapsed folders, brought
    // up to the store's edits; null when it must be loaded again.
    std::shared_ptr<Loaded> sharedTree() const;
    // Reads the rows at `changed` again from the content, in a copy when
    // someone else holds the rows too.
    static void patchRows(Loaded& loaded, const std::vector<size_t>& changed);
    // Loads again once the store has read its bookmarks.
    void waitForBookmarks();

    BrowserWindowState& state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quarn::Property<std::string> query_;
    std::shared_ptr<Loaded> loaded_;
    std::set<std::string> collapsed_;
    std::optional<std::string> renamingID_;
    std::string draft_;
    // What the shown rows were loaded for: another query, folder opened or
    // closed, or rename started or ended needs a full load.
    std::string loadedQuery_;
    std::set<std::string> loadedCollapsed_;
    std::optional<std::string> loadedRenamingID_;
    std::unordered_map<std::string, Glib::RefPtr<Gtk::DropTarget>> dropTargets_;
    bool waitingForBookmarks_ = false;

    SearchField* search_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    KeyedList* list_ = nullptr;
    Gtk::Box* emptyHolder_ = nullptr;
    Gtk::Button* newFolder_ = nullptr;
    Gtk::MenuButton* more_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> footerActions_;
};

}  // namespace quarn
