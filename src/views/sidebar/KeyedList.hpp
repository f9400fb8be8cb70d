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
// the list its scroll position. Row widgets are made lazily, as rows are bound,
// and kept while their row's content stays the same: the list view binds every
// row after a splice again (and up to 200 rows at once), which must not make
// their widgets again.
class KeyedList : public Gtk::ScrolledWindow {
public:
    // Makes the widget of the row with that key (managed), or null.
    using Maker = std::function<Gtk::Widget*(const std::string& key)>;

    KeyedList(Maker maker, int spacing);
    ~KeyedList() override;

    void setRows(std::vector<KeyedRow> rows);

    Gtk::ListView& list() { return list_; }
    Glib::RefPtr<Gtk::StringList> model() const { return keys_; }
    // The widget shown now for the key; null when its row is not bound.
    Gtk::Widget* rowWidget(const std::string& key) const;

private:
    void bind(Gtk::Box& holder, const std::string& key);
    void unbind(Gtk::Box& holder);
    // Lets go of the kept widget of the key.
    void forget(const std::string& key);

    static constexpr size_t kMostSplices = 4;
    // Kept widgets beyond this many are let go as their rows are unbound.
    static constexpr size_t kKeptLimit = 600;

    Maker maker_;
    std::vector<KeyedRow> rows_;
    // The widget made for each key, with a reference of its own: unbinding leaves
    // it in its holder, so that binding the same row there again costs nothing.
    std::unordered_map<std::string, Gtk::Widget*> kept_;
    std::unordered_map<std::string, Gtk::Widget*> bound_;
    std::unordered_map<Gtk::Widget*, std::string> boundKeys_;
    Glib::RefPtr<Gtk::StringList> keys_;
    Gtk::ListView list_;
};

}  // namespace quarn
