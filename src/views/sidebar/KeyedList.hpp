#pragma once

#include "windows/presenters/KeyedRows.hpp"

#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarn {

// A scrolling list view over a list of row keys. A reload splices only the rows
// whose key or content changed into the model, so the rest keep their place and
// the list its scroll position. Row widgets are made lazily, as rows are bound.
class KeyedList : public Gtk::ScrolledWindow {
public:
    // Makes the widget of the row with that key (managed), or null.
    using Maker = std::function<Gtk::Widget*(const std::string& key)>;

    KeyedList(Maker maker, int spacing);

    void setRows(const std::vector<KeyedRow>& rows);

    Gtk::ListView& list() { return list_; }
    Glib::RefPtr<Gtk::StringList> model() const { return keys_; }
    // The widget shown now for the key; null when its row is not bound.
    Gtk::Widget* rowWidget(const std::string& key) const;

private:
    Maker maker_;
    std::vector<KeyedRow> rows_;
    Glib::RefPtr<Gtk::StringList> keys_;
    Gtk::ListView list_;
    std::unordered_map<std::string, Gtk::Widget*> bound_;
};

}  // namespace quarn
