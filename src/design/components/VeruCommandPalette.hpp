#pragma once

#include "base/Property.hpp"
#include "design/VeruCommandItem.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

namespace quarn {

class VeruSearchField;

// The keyboard-driven command list: a large search field, the caller's header, a
// hairline, the rows (or "No result"), and an optional hint line. It owns no data:
// query and selection are the caller's, and so are the rows, already filtered and
// ordered. Down and Up move the selection (clamped, never wrapping), Return runs the
// selected row, Escape asks to dismiss; a new query resets the selection to the first
// row, and the selected row is always scrolled into view. No panel of its own: the
// caller places it on a surface and decides its width.
class VeruCommandPalette : public Gtk::Box {
public:
    struct Options {
        std::string placeholder{};
        std::string hint{};
        double maxListHeight = 360;
        std::function<void(const VeruCommandItem&)> onRun{};
        std::function<void()> onDismiss{};
        Gtk::Widget* header = nullptr;
    };

    // `query` and `selection` are the caller's and must outlive the palette.
    VeruCommandPalette(quarn::Property<std::string>& query, quarn::Property<int>& selection, Options options);
    ~VeruCommandPalette() override;

    void setItems(std::vector<VeruCommandItem> items);
    const std::vector<VeruCommandItem>& items() const { return items_; }
    void setHint(const std::string& hint);

    VeruSearchField& field() { return *field_; }
    Gtk::ScrolledWindow& list() { return *scroller_; }
    // The row widget at a position (null when out of range).
    Gtk::Button* row(size_t index) const;
    bool showsEmptyPlaceholder() const;

private:
    class Row;
    void rebuildRows();
    void applySelection();
    void scrollToSelection();

    quarn::Property<std::string>& query_;
    quarn::Property<int>& selection_;
    Options options_;
    std::vector<VeruCommandItem> items_;
    std::vector<Row*> rows_;
    VeruSearchField* field_;
    Gtk::ScrolledWindow* scroller_;
    Gtk::Box* rowBox_;
    Gtk::Widget* empty_;
    Gtk::Widget* footerLine_;
    Gtk::Label* hint_;
    sigc::connection queryConnection_;
    sigc::connection selectionConnection_;
    guint scrollTick_ = 0;
};

}  // namespace quarn
