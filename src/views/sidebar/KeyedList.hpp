#pragma once

#include "windows/presenters/KeyedRows.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrollable.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarn {

// The rows of a KeyedList, scrolling natively. Only the rows in and near the
// visible part have widgets in it; the height of a row not yet made is guessed
// from those made, so a list of 20,000 rows costs what the window shows. The
// scroll position holds on to the row at the top, so rows that change above it
// or guesses that turn out wrong do not move what is shown.
// The interface comes first so that it is part of the type before the widget
// is instantiated.
class KeyedRowsView : public Gtk::Scrollable, public Gtk::Widget {
public:
    // Makes the widget of the row with that key (managed), or null; the index
    // is the row's place in the rows last set.
    using Maker = std::function<Gtk::Widget*(const std::string& key, size_t index)>;

    KeyedRowsView(Maker maker, int spacing);
    ~KeyedRowsView() override;

    void setRows(std::vector<KeyedRow> rows);
    // The same, keeping the caller's rows rather than a copy: a list of
    // thousands of rows shown again costs no copying. Shared rows are changed
    // in place only by their one holder.
    void setRows(std::shared_ptr<std::vector<KeyedRow>> rows);
    // Gives rows new content under the same key, at their indexes, without
    // comparing the rest; those rows are made again. False, changing nothing,
    // when a key or an index does not match the rows. The rows are copied first
    // when someone else holds them too.
    bool replaceRows(std::vector<std::pair<size_t, KeyedRow>> changed);
    const std::vector<KeyedRow>& rows() const { return *rows_; }
    const std::shared_ptr<std::vector<KeyedRow>>& sharedRows() const { return rows_; }
    // The widget shown now for the key; null when its row is out of view.
    Gtk::Widget* rowWidget(const std::string& key) const;
    // Whether rows near the view are still to be made in a later idle.
    bool isMakingRowsAhead() const { return makeAhead_ || aheadIdle_.connected(); }
    // Scrolls the least that shows the whole row.
    void scrollToRow(const std::string& key);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    // Moving the focus into a row, by keyboard, brings it into view.
    void set_focus_child_vfunc(Gtk::Widget* child) override;

private:
    struct Kept {
        Gtk::Widget* widget = nullptr;  // null when the maker made none
        int height = -1;                // at the width of the last layout; -1 not measured
    };

    void adjustmentChanged();
    void scrolled();
    // Sets tops_ from the known heights and a guess for the rest.
    void placeRows();
    size_t rowAt(double y) const;
    // Holds the view's place by the row at `top` and how far into it the view starts.
    void anchorAt(double top);
    // The kept widget of the row, made when there is none.
    Kept& widgetOf(size_t index);
    void forget(const std::string& key);
    double anchoredTop(int viewHeight) const;

    static constexpr size_t kMostSplices = 4;
    // Kept widgets beyond this many are let go as their rows leave the view.
    static constexpr size_t kKeptLimit = 600;

    Maker maker_;
    int spacing_;
    // Changed in place only while no one else holds it.
    std::shared_ptr<std::vector<KeyedRow>> rows_;
    // Per row: the measured height, or -1.
    std::vector<int> heights_;
    // Per row and one more: where each row starts, spacing included.
    std::vector<double> tops_;
    // The widget made for each key, with a reference of its own, kept while its
    // row's content stays the same so that scrolling back costs nothing.
    std::unordered_map<std::string, Kept> kept_;
    // The rows with their widget in the view now, first to last.
    std::vector<std::pair<std::string, Gtk::Widget*>> shown_;
    int width_ = -1;
    // The row at the top of the view and how far down it the view starts; an
    // empty key holds the view at the top of the list.
    std::string anchorKey_;
    double anchorOffset_ = 0;
    bool laying_ = false;
    // Rows near the view but out of it are made after the frame that shows the
    // rest, unless the next layout comes first.
    bool makeAhead_ = false;
    sigc::connection aheadIdle_;
    // Widgets let go of, unreferenced in an idle after the frame.
    std::vector<Gtk::Widget*> letGo_;
    sigc::connection letGoIdle_;
    Glib::RefPtr<Gtk::Adjustment> vadjustment_;
    sigc::connection valueChanged_;
};

// A scrolling list over a list of row keys. A reload replaces only the rows
// whose key or content changed, so the rest keep their widgets and the list its
// scroll position.
class KeyedList : public Gtk::ScrolledWindow {
public:
    using Maker = KeyedRowsView::Maker;

    KeyedList(Maker maker, int spacing);

    void setRows(std::vector<KeyedRow> rows) { view_->setRows(std::move(rows)); }
    void setRows(std::shared_ptr<std::vector<KeyedRow>> rows) { view_->setRows(std::move(rows)); }
    bool replaceRows(std::vector<std::pair<size_t, KeyedRow>> changed) {
        return view_->replaceRows(std::move(changed));
    }

    Gtk::Widget& list() { return *view_; }
    KeyedRowsView& rowsView() { return *view_; }
    // The keys of the rows, in order.
    std::vector<std::string> keys() const;
    // The widget shown now for the key; null when its row is out of view.
    Gtk::Widget* rowWidget(const std::string& key) const { return view_->rowWidget(key); }

private:
    KeyedRowsView* view_;
};

}  // namespace quarn
