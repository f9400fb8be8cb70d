/*
 * Shows a long list while making widgets only for the rows in or near the view. setRows() and
 * replaceRows() bring the rows and their heights up to date and ask for a layout;
 * size_allocate_vfunc() then makes, measures and places the widgets and sets the scroll
 * adjustment. Heights not yet measured are guessed, so the scroll position is held as an anchor, a
 * row's key and an offset into it, which survives corrections above it. Widgets are kept by key
 * for rows scrolled out of view. heights_ must match the rows one for one, and tops_ has one entry
 * more.
 */
#include "views/sidebar/KeyedList.hpp"

#include "design/components/VeruWidgets.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace quarn {

namespace {

// The height guessed for rows not yet made when no row has been measured.
constexpr double kFirstGuess = 30;

}  // namespace

// tops_ starts with a single 0, the total height of an empty list, so tops_.back() can be read
// before any rows are set.
KeyedRowsView::KeyedRowsView(Maker maker, int spacing)
    : Glib::ObjectBase("QuarnKeyedRowsView"),
      Gtk::Scrollable(),
      Gtk::Widget(),
      maker_(std::move(maker)),
      spacing_(spacing),
      rows_(std::make_shared<std::vector<KeyedRow>>()),
      tops_{0} {
    g_object_set(Gtk::Widget::gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LIST, nullptr);
    // Rows just outside the view are allocated too, so the overflow has to be clipped.
    set_overflow(Gtk::Overflow::HIDDEN);
    VeruWidgets::unparentChildrenOnDestroy(*this);
    property_vadjustment().signal_changed().connect([this] { adjustmentChanged(); });
}

KeyedRowsView::~KeyedRowsView() {
    // Both slots use this view and must not run once it is going away.
    valueChanged_.disconnect();
    aheadIdle_.disconnect();
    // The shown widgets were unparented on destroy; a forgotten one may be gone with it.
    shown_.clear();
    // The rows and the kept widgets go after the frame: a panel replaced by
    // another should not make the new one's first frame late.
    struct Leftovers {
        std::shared_ptr<std::vector<KeyedRow>> rows;
        std::vector<Gtk::Widget*> widgets;
    };
    auto leftovers = std::make_shared<Leftovers>();
    leftovers->rows = std::move(rows_);
    leftovers->widgets.reserve(kept_.size());
    for (auto& [key, kept] : kept_)
        if (kept.widget) leftovers->widgets.push_back(kept.widget);
    kept_.clear();
    // The idle that would have released these widgets is stopped and its list taken over, so each
    // reference is dropped once.
    letGoIdle_.disconnect();
    leftovers->widgets.insert(leftovers->widgets.end(), letGo_.begin(), letGo_.end());
    // The slot holds only the leftovers, not the view, which is gone by the time it runs.
    Glib::signal_idle().connect_once([leftovers] {
        for (Gtk::Widget* widget : leftovers->widgets) widget->unreference();
    });
}

// Runs when the scrolled window gives the view another adjustment, or none. The old handler is
// disconnected first, so that the former adjustment can no longer scroll the view.
void KeyedRowsView::adjustmentChanged() {
    valueChanged_.disconnect();
    vadjustment_ = get_vadjustment();
    if (vadjustment_) valueChanged_ = vadjustment_->signal_value_changed().connect([this] { scrolled(); });
    queue_allocate();
}

void KeyedRowsView::scrolled() {
    // The layout sets the adjustment itself, which can emit this signal; answering it would move
    // the anchor and ask for another layout in the middle of one.
    if (laying_) return;
    anchorAt(vadjustment_->get_value());
    queue_allocate();
}

void KeyedRowsView::anchorAt(double top) {
    // At the very top there is no anchor, so rows added above the first one come into view instead
    // of pushing the view down.
    if (top <= 0 || rows().empty()) {
        anchorKey_.clear();
        anchorOffset_ = 0;
        return;
    }
    const size_t index = rowAt(top);
    anchorKey_ = rows()[index].key;
    // With tops 0, 31 and 72, a view at 40 is anchored to the second row with offset 9. If the row
    // above grows by 10, the second starts at 41 and the view moves to 50, showing the same
    // content.
    anchorOffset_ = top - tops_[index];
}

void KeyedRowsView::setRows(std::vector<KeyedRow> rows) {
    setRows(std::make_shared<std::vector<KeyedRow>>(std::move(rows)));
}

void KeyedRowsView::setRows(std::shared_ptr<std::vector<KeyedRow>> next) {
    if (!next) next = std::make_shared<std::vector<KeyedRow>>();
    // Handing over the pointer already held changes nothing, so shared rows must not be edited in
    // place behind the list.
    if (next == rows_) return;
    const std::vector<KeyedRow>& rows = *next;
    const std::vector<RowSplice> splices = fewSplices(*rows_, rows, kMostSplices);
    // Nothing differs, so heights and widgets stay valid; the new pointer is still taken, to share
    // the caller's rows.
    if (splices.empty()) {
        rows_ = std::move(next);
        return;
    }
    // A row spliced out keeps its widget only when it comes back as it was.
    if (!kept_.empty()) {
        std::unordered_map<std::string_view, std::string_view> added;
        ptrdiff_t shift = 0;  // the rows the splices before this one added, less those they removed
        for (const RowSplice& splice : splices)
            for (size_t i = splice.position; i < splice.position + splice.added; ++i)
                added.emplace(rows[i].key, rows[i].content);
        std::vector<std::string> gone;
        // Splice positions count in the new rows. Taking off the shift gives the old index: after
        // a first splice that added 2 rows, a removal at position 5 means old row 3.
        for (const RowSplice& splice : splices) {
            for (size_t i = splice.position; i < splice.position + splice.removed; ++i) {
                const KeyedRow& old = (*rows_)[static_cast<size_t>(static_cast<ptrdiff_t>(i) - shift)];
                auto back = added.find(old.key);
                if (back == added.end() || back->second != old.content) gone.push_back(old.key);
            }
            shift += static_cast<ptrdiff_t>(splice.added) - static_cast<ptrdiff_t>(splice.removed);
        }
        for (const std::string& key : gone) forget(key);
    }
    // Front to back: each splice leaves the heights equal to the new rows' up to its end.
    for (const RowSplice& splice : splices) {
        auto at = heights_.begin() + static_cast<ptrdiff_t>(splice.position);
        // erase and insert invalidate iterators, so the position is taken from what erase returns.
        at = heights_.erase(at, at + static_cast<ptrdiff_t>(splice.removed));
        std::vector<int> added;
        added.reserve(splice.added);
        for (size_t i = splice.position; i < splice.position + splice.added; ++i) {
            auto kept = kept_.find(rows[i].key);
            // -1 marks a height not measured. A row that only moved still has its widget and
            // brings its last height along.
            added.push_back(kept == kept_.end() ? -1 : kept->second.height);
        }
        heights_.insert(at, added.begin(), added.end());
    }
    rows_ = std::move(next);
    // Needs the new rows and the spliced heights together, as it reads them by the same index.
    placeRows();
    queue_resize();
}

bool KeyedRowsView::replaceRows(std::vector<std::pair<size_t, KeyedRow>> changed) {
    // All places and keys are checked before anything is touched, so false means the list is
    // unchanged and the edits do not fit its rows.
    for (const auto& [index, row] : changed)
        if (index >= rows().size() || rows()[index].key != row.key) return false;
    bool any = false;
    for (auto& [index, row] : changed) {
        // Equal content keeps its widget and height.
        if (rows()[index].content == row.content) continue;
        // Copied once when the rows are someone else's too.
        if (rows_.use_count() > 1) rows_ = std::make_shared<std::vector<KeyedRow>>(*rows_);
        // The old widget shows the old content. Without its entry the next layout makes a new one,
        // and the height is unknown until then.
        forget(row.key);
        (*rows_)[index].content = std::move(row.content);
        heights_[index] = -1;
        any = true;
    }
    if (!any) return true;
    placeRows();
    queue_resize();
    return true;
}

// Rows not measured count with the average of the measured ones. Heights 30, 40 and unknown with
// spacing 1 give a guess of 35 and tops 0, 31, 72 and 108; the last entry is the total, with the
// spacing after the final row.
void KeyedRowsView::placeRows() {
    double known = 0;
    size_t measured = 0;
    for (int height : heights_)
        if (height >= 0) {
            known += height;
            ++measured;
        }
    const double guess = measured ? known / static_cast<double>(measured) : kFirstGuess;
    tops_.resize(rows().size() + 1);
    double y = 0;
    for (size_t i = 0; i < rows().size(); ++i) {
        tops_[i] = y;
        y += (heights_[i] >= 0 ? heights_[i] : guess) + spacing_;
    }
    tops_[rows().size()] = y;
}

// Finds the last row that starts at or above y, so the gap after a row belongs to that row. With
// tops 0, 31, 72 and 108, y 40 gives row 1 and y 200 gives row 2, because the closing total is
// left out of the search. A negative y gives 0, as does an empty list, where 0 is not a valid
// index and callers check first.
size_t KeyedRowsView::rowAt(double y) const {
    if (rows().empty()) return 0;
    auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    if (after == tops_.begin()) return 0;
    return static_cast<size_t>(after - tops_.begin()) - 1;
}

// Follows the anchor row to its present place; if that row is gone, the current scroll value is
// kept. The clamp stops the view at the end: a total of 108 in a view of 50 allows at most 58.
double KeyedRowsView::anchoredTop(int viewHeight) const {
    double top = 0;
    if (!anchorKey_.empty()) {
        auto found = std::find_if(rows().begin(), rows().end(), [&](const KeyedRow& row) { return row.key == anchorKey_; });
        if (found != rows().end())
            top = tops_[static_cast<size_t>(found - rows().begin())] + anchorOffset_;
        else if (vadjustment_)
            top = vadjustment_->get_value();
    }
    return std::clamp(top, 0.0, std::max(0.0, tops_.back() - viewHeight));
}

KeyedRowsView::Kept& KeyedRowsView::widgetOf(size_t index) {
    const std::string& key = rows()[index].key;
    auto found = kept_.find(key);
    if (found != kept_.end()) return found->second;
    Kept kept;
    // This reference keeps the widget alive while it is out of the view and has no parent;
    // forget() or the destructor gives it back. A null from the maker is kept as well, so the
    // maker is not asked again at each layout.
    if ((kept.widget = maker_(key, index))) kept.widget->reference();
    return kept_.emplace(key, kept).first->second;
}

// The entry goes at once, so the row counts as having no widget, while the widget itself is
// released later.
void KeyedRowsView::forget(const std::string& key) {
    auto kept = kept_.find(key);
    if (kept == kept_.end()) return;
    Gtk::Widget* widget = kept->second.widget;
    kept_.erase(kept);
    if (!widget) return;
    // Let go after the frame: a shown widget stays until the next layout, as
    // the change may come from its own click handler, and destroying the dozens
    // of rows a new filter replaces would make the frame that shows it late.
    letGo_.push_back(widget);
    if (!letGoIdle_.connected())
        letGoIdle_ = Glib::signal_idle().connect([this] {
            // The exchange empties letGo_ before anything is destroyed, so the loop does not run
            // over a vector that a further forget() might extend.
            for (Gtk::Widget* gone : std::exchange(letGo_, {})) gone->unreference();
            return false;
        });
}

// Keyboard focus can move to a row that is partly or wholly outside the view; this brings it in.
// Null means that the focus has left the rows.
void KeyedRowsView::set_focus_child_vfunc(Gtk::Widget* child) {
    Gtk::Widget::set_focus_child_vfunc(child);
    if (!child) return;
    for (const auto& [key, widget] : shown_)
        if (widget == child) {
            scrollToRow(key);
            return;
        }
}

// Scrolls as little as it can. With tops 0 and 31, spacing 1 and the second row ending at 71, a
// view of 50 at 0 moves to 21. A row taller than the view is shown from its top, which is what the
// min is for.
void KeyedRowsView::scrollToRow(const std::string& key) {
    auto found = std::find_if(rows().begin(), rows().end(), [&](const KeyedRow& row) { return row.key == key; });
    if (found == rows().end() || !vadjustment_) return;
    const size_t index = static_cast<size_t>(found - rows().begin());
    const double value = vadjustment_->get_value();
    const double page = get_height();
    const double bottom = tops_[index + 1] - spacing_;
    double target = value;
    if (tops_[index] < value)
        target = tops_[index];
    else if (bottom > value + page)
        target = std::min(tops_[index], bottom - page);
    if (target == value) return;
    // The change of value leads to scrolled(), which sets the anchor and asks for the layout.
    vadjustment_->set_value(target);
}

Gtk::SizeRequestMode KeyedRowsView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

// The scrolled window shows whatever it has room for; the rows' total height
// lives in the adjustment.
void KeyedRowsView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = 0;
        natural = static_cast<int>(std::ceil(tops_.back()));
        return;
    }
    minimum = natural = 0;
    // Only the shown rows are asked, as the others may have no widget, so the width is 0 before
    // the first layout.
    for (const auto& [key, widget] : shown_) {
        int least, wanted, b1, b2;
        widget->measure(Gtk::Orientation::HORIZONTAL, -1, least, wanted, b1, b2);
        minimum = std::max(minimum, least);
        natural = std::max(natural, wanted);
    }
}

void KeyedRowsView::size_allocate_vfunc(int width, int height, int) {
    laying_ = true;
    if (width != width_) {
        width_ = width;
        // Text may wrap differently at another width, so no height can be trusted. The widgets
        // stay, and their kept heights are reset too because setRows() copies from them.
        std::fill(heights_.begin(), heights_.end(), -1);
        for (auto& [key, kept] : kept_) kept.height = -1;
    }
    // Makes and measures the rows in and near the view until their heights
    // stop moving it: a guess above the top that was wrong shifts what is there.
    std::vector<std::pair<std::string, Gtk::Widget*>> wanted;
    std::vector<size_t> indexes;
    double top = 0;
    bool leftAhead = false;
    // Each round places the rows with the heights known so far and measures those that fall in
    // range. The limit keeps rows whose height never settles from holding up the layout.
    for (int round = 0; round < 4; ++round) {
        placeRows();
        top = anchoredTop(height);
        // A quarter of the view on each side: 100 above and below a view of 400.
        const double margin = height / 4.0;
        const size_t first = rowAt(top - margin);
        const size_t end = rows().empty() ? 0 : rowAt(top + height + margin) + 1;
        const size_t firstShown = rowAt(top);
        const size_t endShown = rows().empty() ? 0 : rowAt(top + height) + 1;
        wanted.clear();
        indexes.clear();
        bool moved = false;
        for (size_t i = first; i < end; ++i) {
            // Out of the view, a row not made yet waits for the idle after the frame.
            if (!makeAhead_ && (i < firstShown || i >= endShown) && !kept_.contains(rows()[i].key)) {
                leftAhead = true;
                continue;
            }
            Kept& kept = widgetOf(i);
            int rowHeight = 0;
            if (kept.widget) {
                // Given its parent before it is measured, as its style, and so its size, depends
                // on its place in the widget tree.
                if (kept.widget->get_parent() != this) kept.widget->insert_at_end(*this);
                int least, natural, b1, b2;
                kept.widget->measure(Gtk::Orientation::HORIZONTAL, -1, least, natural, b1, b2);
                // The height is asked for the view's width but not for less than the row's own
                // minimum, which GTK would warn about.
                kept.widget->measure(Gtk::Orientation::VERTICAL, std::max(width, least), least, natural, b1, b2);
                rowHeight = natural;
                wanted.emplace_back(rows()[i].key, kept.widget);
                indexes.push_back(i);
            }
            // Kept with the widget as well as by index, so the height can follow the row when it
            // moves.
            kept.height = rowHeight;
            if (heights_[i] != rowHeight) {
                heights_[i] = rowHeight;
                moved = true;
            }
        }
        if (!moved) break;
    }

    // Rows that left the view, and widgets let go since the last layout.
    std::unordered_map<Gtk::Widget*, bool> keep;
    for (const auto& [key, widget] : wanted) keep.emplace(widget, true);
    for (const auto& [key, widget] : shown_)
        if (!keep.contains(widget) && widget->get_parent() == this) widget->unparent();
    // Catches rows an earlier round added that then fell out of range. The next sibling is read
    // first, since unparenting takes the child out of the chain.
    for (Gtk::Widget* child = get_first_child(); child;) {
        Gtk::Widget* next = child->get_next_sibling();
        if (!keep.contains(child)) child->unparent();
        child = next;
    }
    // Past the limit, rows leaving the view give up their widgets and are made again on return.
    // This reads the old shown_, so it must come before the new list replaces it.
    if (kept_.size() > kKeptLimit)
        for (const auto& [key, widget] : shown_)
            if (!keep.contains(widget)) forget(key);
    shown_ = std::move(wanted);

    // In row order, for keyboard focus to move through them in it.
    Gtk::Widget* previous = nullptr;
    for (const auto& [key, widget] : shown_) {
        // Only a widget out of place is moved, so plain scrolling disturbs few siblings.
        if (widget->get_prev_sibling() != previous) {
            if (previous)
                widget->insert_after(*this, *previous);
            else
                widget->insert_at_start(*this);
        }
        previous = widget;
    }

    const double total = tops_.back();
    if (vadjustment_) {
        // Never less than the view, so a short list has nothing to scroll.
        const double upper = std::max(total, static_cast<double>(height));
        vadjustment_->configure(top, 0, upper, height * 0.1, height * 0.9, height);
    }
    // Taken again from the position really used, as the old anchor may have been removed or
    // clamped.
    anchorAt(top);
    for (size_t n = 0; n < shown_.size(); ++n) {
        const size_t i = indexes[n];
        // shown_ and indexes were filled side by side, so n pairs a widget with its row. Each
        // place is rounded from its own top, so rounding errors do not add up down the list.
        const int y = static_cast<int>(std::lround(tops_[i] - top));
        shown_[n].second->size_allocate(Gtk::Allocation(0, y, width, heights_[i]), -1);
    }
    // The permission to make rows outside the view holds for one layout; the idle below grants it
    // again when this layout left some out.
    makeAhead_ = false;
    if (leftAhead && !aheadIdle_.connected())
        aheadIdle_ = Glib::signal_idle().connect([this] {
            makeAhead_ = true;
            queue_allocate();
            return false;
        });
    laying_ = false;
}

// Null for a row outside the laid out range, and for one whose widget was forgotten but remains on
// screen until the next layout.
Gtk::Widget* KeyedRowsView::rowWidget(const std::string& key) const {
    for (const auto& [shownKey, widget] : shown_)
        if (shownKey == key) {
            auto kept = kept_.find(key);
            return kept != kept_.end() && kept->second.widget == widget ? widget : nullptr;
        }
    return nullptr;
}

KeyedList::KeyedList(Maker maker, int spacing) : Glib::ObjectBase("QuarnKeyedList") {
    // Without horizontal scrolling the rows take the width of the panel.
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);
    view_ = Gtk::make_managed<KeyedRowsView>(std::move(maker), spacing);
    // The view is scrollable itself, so the window gives it the adjustments directly and puts no
    // viewport in between.
    set_child(*view_);
}

// Covers all the rows, including those that have no widget.
std::vector<std::string> KeyedList::keys() const {
    std::vector<std::string> out;
    out.reserve(view_->rows().size());
    for (const KeyedRow& row : view_->rows()) out.push_back(row.key);
    return out;
}

}  // namespace quarn
