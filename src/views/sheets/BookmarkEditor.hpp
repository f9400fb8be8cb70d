#pragma once

#include "views/sheets/SheetView.hpp"
#include "windows/presenters/BookmarkEditorModel.hpp"

#include <giomm/liststore.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/stringlist.h>

#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;

// The sheet that adds a bookmark for the current page or edits an existing
// one: title, address, tags and folder, then Delete (when editing), Cancel
// and Save. Made afresh at each opening.
class BookmarkEditor : public SheetView {
public:
    explicit BookmarkEditor(BrowserWindowState& state);

    Gtk::Widget& initialFocus() override { return *title_; }

private:
    void fillFolders();
    void takeFields();
    void refreshSave();

    BookmarkEditorModel model_;
    Gtk::Entry* title_;
    Gtk::Entry* url_;
    Gtk::Entry* tags_;
    Gtk::DropDown* folder_;
    Glib::RefPtr<Gtk::StringList> folderTitles_;
    // The folder ids in the order of the picker; the first, "", is the top level.
    std::vector<std::string> folderIDs_;
};

}  // namespace quarn
