#pragma once

#include "views/sidebar/LibraryRow.hpp"
#include "windows/presenters/ReadingListPanelContent.hpp"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <string>
#include <unordered_map>

namespace quarn {

class BrowserServices;
class BrowserWindowState;
class KeyedList;
class StateView;
class VeruIconButton;

// The sidebar's reading list: an Unread/All switch and the add button above
// the items, newest added first. A click opens an item (and marks it read);
// its menu opens it in a new tab, toggles the read mark, copies the link or
// removes it. Writes go to the sync mirror; the library revision they raise
// redraws the list.
class ReadingListPanel : public Gtk::Box {
public:
    ReadingListPanel(BrowserWindowState& state, BrowserServices& services);

    void reload();

    const ReadingListPanelContent& content() const { return content_; }
    // Whether read items are listed too ("All").
    bool showsRead() const;
    void setShowsRead(bool showsRead);
    KeyedList* list() const { return list_; }
    LibraryRow* itemRow(const std::string& url) const;
    VeruIconButton* addButton() const { return add_; }
    StateView* emptyState() const { return emptyState_; }

private:
    Gtk::Widget* makeRow(const std::string& key);
    std::vector<RowMenuItem> menuOf(const ReadingItem& item);

    BrowserWindowState& state_;
    BrowserServices& services_;
    ReadingListPanelContent content_;
    std::unordered_map<std::string, size_t> rowIndex_;
    Gtk::ToggleButton* unread_ = nullptr;
    Gtk::ToggleButton* all_ = nullptr;
    VeruIconButton* add_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    KeyedList* list_ = nullptr;
    Gtk::Box* emptyHolder_ = nullptr;
    StateView* emptyState_ = nullptr;
};

}  // namespace quarn
