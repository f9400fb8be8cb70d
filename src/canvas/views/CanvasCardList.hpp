#pragma once

#include "canvas/CanvasCardSearch.hpp"
#include "canvas/views/CanvasCardView.hpp"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <optional>
#include <string>
#include <unordered_map>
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
// Row heights follow from the cards alone, so the column knows every row's
// place without building it, and only the rows in view (and a margin) exist.
class CanvasCardList : public Gtk::Box {
public:
    static constexpr int kImageRowHeight = 180;
    static constexpr int kRowHeight = 76;

    CanvasCardList(CanvasController& controller, CanvasCardView::Opener open);
    ~CanvasCardList() override;

    VeruSearchField& searchField() { return *search_; }
    // The empty state shown, if any.
    VeruEmptyState* emptyState() const;
    // The ids of the rows, in order.
    std::vector<std::string> rowIDs() const;
    // The row views built now (those in or near view), in order.
    std::vector<CanvasCardView*> rowViews() const;
    // The height of a card's row, the spacing below it included.
    static int rowHeight(const CanvasCard& card);

private:
    class Column;
    struct Entry {
        const CanvasCard* card;  // in the controller's board
        uint32_t index;          // the card's place in the board
        int height;
    };

    void refreshRows();
    void refreshFilter();
    void filterRows();
    void refreshEmptyState();
    // Builds, rebinds or sets aside row views so that those meeting the
    // visible stretch (and a margin) exist, in row order.
    void syncRows();
    void scheduleSync();
    // Places the views built, as the column is laid out.
    void layoutRows(int width);
    std::optional<std::filesystem::path> imageFor(const CanvasCard& card) const;

    CanvasController& controller_;
    CanvasCardView::Opener open_;
    VeruSearchField* search_ = nullptr;
    Gtk::Box* emptyBox_ = nullptr;
    VeruEmptyState* empty_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Column* column_ = nullptr;
    // Every card of the board, newest change first, and their lowered text;
    // both made again when the board changes.
    std::vector<Entry> order_;
    CanvasCardSearch index_;
    // What the rows were filtered with: nothing when they are all the cards.
    std::optional<std::string> needle_;
    // The rows shown and where each starts (one more, the column's height).
    std::vector<Entry> rows_;
    std::vector<int> tops_;
    // The views built, by card id, and those set aside, oldest first (each
    // keeps its card, so a row that comes back takes its own view unchanged).
    std::unordered_map<Uuid, CanvasCardView*> built_;
    std::vector<CanvasCardView*> spare_;
    // The rows built, by index, in order.
    std::vector<std::pair<size_t, CanvasCardView*>> placed_;
    guint syncTick_ = 0;
    std::optional<bool> emptyForQuery_;  // what empty_ says: "No result" or an empty board
    std::vector<sigc::connection> connections_;
};

}  // namespace quarn
