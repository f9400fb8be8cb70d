#pragma once

#include "canvas/views/CanvasCardView.hpp"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/filter.h>
#include <gtkmm/filterlistmodel.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringobject.h>
#include <sigc++/connection.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quarn {

class CanvasController;
class VeruEmptyState;
class VeruSearchField;

// The open board as one column of cards, the most recently changed first,
// under a search field bound to the controller's query (the same one that
// dims cards on the surface). Rows are full card views at scale 1, built as
// they scroll into view; they click, edit, open and offer their menu as on
// the surface, but do not drag (a list has no place to drag a card to).
// Keeps no state of its own: it follows the controller's board and query.
// Every card stays one item of an ordered list for as long as the card
// exists, and the query only filters that list, so a keystroke adds or takes
// away the rows that changed and leaves the others built and bound.
class CanvasCardList : public Gtk::Box {
public:
    static constexpr int kImageRowHeight = 180;
    static constexpr int kRowHeight = 76;

    CanvasCardList(CanvasController& controller, CanvasCardView::Opener open);
    ~CanvasCardList() override;

    VeruSearchField& searchField() { return *search_; }
    VeruEmptyState* emptyState() const { return empty_; }
    Gtk::ListView& listView() { return *list_; }
    // The ids of the rows, in order.
    std::vector<std::string> rowIDs() const;
    // The row views built now (those in or near view).
    std::vector<CanvasCardView*> rowViews() const;

private:
    void refreshRows();
    void refreshFilter();
    void computeMatching();
    void refreshEmptyState();
    bool matches(const char* id) const;

    CanvasController& controller_;
    CanvasCardView::Opener open_;
    VeruSearchField* search_ = nullptr;
    Gtk::Box* emptyBox_ = nullptr;
    VeruEmptyState* empty_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::ListView* list_ = nullptr;
    // Every card of the board, newest change first; the items are kept
    // across changes, so rows of cards still shown keep their widgets.
    Glib::RefPtr<Gio::ListStore<Gtk::StringObject>> cards_;
    Glib::RefPtr<Gtk::Filter> filter_;
    Glib::RefPtr<Gtk::FilterListModel> rows_;
    // The ids the query matches; none while the query is empty (every card).
    std::optional<std::unordered_set<std::string>> matching_;
    std::optional<bool> emptyForQuery_;  // what the empty state shown says
    std::vector<sigc::connection> connections_;
};

}  // namespace quarn
