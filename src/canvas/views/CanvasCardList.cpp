#include "canvas/views/CanvasCardList.hpp"

#include "base/I18n.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasHeaderActions.hpp"
#include "canvas/CanvasStore.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruWidgets.hpp"

#include <gtkmm/viewport.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

namespace {

constexpr int kPadding = 12;
constexpr int kSpacing = 10;
// Rows built beyond the visible stretch, above and below, so that a small
// scroll finds them ready.
constexpr int kMargin = 300;
// The viewport's height assumed before it is first laid out.
constexpr double kUnknownPage = 1000;
// Views set aside before they are given other cards: a query typed and
// erased again brings back rows whose views are still as they were.
constexpr size_t kSpareViews = 48;

// Puts a child of the column right after another (first when none).
void place(Gtk::Widget& child, Gtk::Widget& parent, Gtk::Widget* previous) {
    gtk_widget_insert_after(child.gobj(), parent.gobj(), previous ? previous->gobj() : nullptr);
}

}  // namespace

// The scrolled column: as tall as all rows, holding views only for the rows
// near the viewport; the list decides which, as the column is laid out.
class CanvasCardList::Column : public Gtk::Widget {
public:
    explicit Column(CanvasCardList& list) : Glib::ObjectBase("QuarnCanvasListColumn"), list_(list) {
        set_overflow(Gtk::Overflow::HIDDEN);
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }
    ~Column() override { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = orientation == Gtk::Orientation::VERTICAL && !list_.tops_.empty() ? list_.tops_.back() : 0;
    }
    void size_allocate_vfunc(int width, int, int) override { list_.layoutRows(width); }

private:
    CanvasCardList& list_;
};

int CanvasCardList::rowHeight(const CanvasCard& card) {
    const bool image = card.kind == CanvasCard::Kind::image || card.kind == CanvasCard::Kind::capture;
    return std::max(image ? kImageRowHeight : kRowHeight, static_cast<int>(card.height)) + kSpacing;
}

CanvasCardList::CanvasCardList(CanvasController& controller, CanvasCardView::Opener open)
    : Gtk::Box(Gtk::Orientation::VERTICAL, kSpacing), controller_(controller), open_(std::move(open)) {
    set_name("canvas-card-list");
    set_hexpand(true);
    set_vexpand(true);
    set_margin_top(kPadding);
    set_margin_start(kPadding);
    set_margin_end(kPadding);

    search_ = Gtk::make_managed<VeruSearchField>(
        controller_.query, VeruSearchField::Options{.placeholder = tr("Search cards"),
                                                    .symbol = "magnifyingglass",
                                                    .height = 38,
                                                    .fontSize = 15,
                                                    .identifier = std::string("canvas-search"),
                                                    .onSubmit = [] {}});
    append(*search_);

    emptyBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    emptyBox_->set_size_request(-1, 280);
    emptyBox_->set_vexpand(true);
    append(*emptyBox_);

    column_ = Gtk::make_managed<Column>(*this);
    column_->add_css_class("quarn-canvas-list");
    column_->set_hexpand(true);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_vexpand(true);
    auto* viewport = Gtk::make_managed<Gtk::Viewport>(scroller_->get_hadjustment(), scroller_->get_vadjustment());
    viewport->set_scroll_to_focus(true);
    viewport->set_child(*column_);
    scroller_->set_child(*viewport);
    append(*scroller_);
    // A scroll or a new viewport size changes which rows meet the view. The
    // rows are built at the start of the next frame, before it is laid out:
    // building them while the column is laid out would leave it out of date.
    auto vertical = scroller_->get_vadjustment();
    connections_.push_back(vertical->signal_value_changed().connect([this] { scheduleSync(); }));
    connections_.push_back(vertical->signal_changed().connect([this] { scheduleSync(); }));

    connections_.push_back(controller_.board.signalChanged().connect(sigc::hide([this] { refreshRows(); })));
    connections_.push_back(controller_.query.signalChanged().connect(sigc::hide([this] { refreshFilter(); })));
    refreshRows();
}

CanvasCardList::~CanvasCardList() {
    // A pending sync goes with the column, which is gone by now.
    for (auto& connection : connections_) connection.disconnect();
}

void CanvasCardList::scheduleSync() {
    if (syncTick_) return;
    syncTick_ = column_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        syncTick_ = 0;
        syncRows();
        return false;
    });
}

std::optional<std::filesystem::path> CanvasCardList::imageFor(const CanvasCard& card) const {
    return card.asset ? controller_.store().assetURL(card.asset, controller_.board().id) : std::nullopt;
}

void CanvasCardList::refreshRows() {
    const auto& board = controller_.board();
    order_.clear();
    for (const auto* card : CanvasHeaderActions::listRows(board, ""))
        order_.push_back({card, static_cast<uint32_t>(card - board.cards.data()), rowHeight(*card)});
    index_ = CanvasCardSearch(board.cards);
    needle_.reset();
    filterRows();
    // The views still bound show the card as the board holds it now.
    for (auto& [id, view] : built_)
        if (const auto* card = board.findCard(id)) view->setCard(*card, imageFor(*card));
    scheduleSync();
    column_->queue_resize();
    refreshEmptyState();
}

void CanvasCardList::refreshFilter() {
    filterRows();
    // The views follow at the next frame: a text set anew passes through an
    // empty query first, whose rows are never drawn.
    scheduleSync();
    column_->queue_resize();
    refreshEmptyState();
}

void CanvasCardList::filterRows() {
    // Whether the query is empty is decided on the untrimmed text: blanks match nothing.
    const std::string& query = controller_.query();
    if (query.empty()) {
        rows_ = order_;
        needle_.reset();
    } else {
        std::string needle = CanvasCardSearch::needle(query);
        auto misses = [&](const Entry& row) { return !index_.matches(row.index, needle); };
        // A needle holding the last one finds a part of its rows, in the same order.
        if (needle_ && !needle_->empty() && needle.find(*needle_) != std::string::npos) {
            std::erase_if(rows_, misses);
        } else {
            rows_.clear();
            std::ranges::copy_if(order_, std::back_inserter(rows_), std::not_fn(misses));
        }
        needle_ = std::move(needle);
    }
    tops_.resize(rows_.size() + 1);
    tops_[0] = 0;
    for (size_t i = 0; i < rows_.size(); ++i) tops_[i + 1] = tops_[i] + rows_[i].height;
}

void CanvasCardList::syncRows() {
    // The stretch in view, in the column's coordinates, and the rows meeting
    // it; before the first layout the viewport's height is a guess.
    auto vertical = scroller_->get_vadjustment();
    const double page = vertical->get_page_size() > 0 ? vertical->get_page_size() : kUnknownPage;
    const int top = static_cast<int>(vertical->get_value()) - kMargin;
    const int bottom = static_cast<int>(vertical->get_value() + page) + kMargin;
    const size_t first = std::upper_bound(tops_.begin() + 1, tops_.end(), top) - (tops_.begin() + 1);
    size_t last = std::lower_bound(tops_.begin(), tops_.end() - 1, bottom) - tops_.begin();
    last = std::max(first, std::min(last, rows_.size()));
    std::vector<size_t> wanted;
    for (size_t i = first; i < last; ++i) wanted.push_back(i);
    // A row holding the focus (an open editor, a menu) stays built out of view.
    for (const auto& [id, view] : built_) {
        if ((view->get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) != Gtk::StateFlags::FOCUS_WITHIN) continue;
        auto row = std::ranges::find_if(rows_, [&](const Entry& r) { return r.card->id == id; });
        if (row == rows_.end()) continue;
        const size_t i = row - rows_.begin();
        if (i < first || i >= last) wanted.insert(std::upper_bound(wanted.begin(), wanted.end(), i), i);
    }

    // Views of rows no longer wanted are set aside for others.
    std::unordered_set<Uuid> keep;
    for (size_t i : wanted) keep.insert(rows_[i].card->id);
    for (auto it = built_.begin(); it != built_.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->set_visible(false);
        spare_.push_back(it->second);
        it = built_.erase(it);
    }
    // A row without a view takes the one set aside that shows its card, else
    // a new one while few are set aside, else the one set aside longest.
    std::vector<CanvasCardView*> views(wanted.size(), nullptr);
    for (size_t w = 0; w < wanted.size(); ++w) {
        const CanvasCard& card = *rows_[wanted[w]].card;
        if (auto found = built_.find(card.id); found != built_.end()) {
            views[w] = found->second;
        } else if (auto own = std::ranges::find_if(spare_, [&](auto* v) { return v->card().id == card.id; });
                   own != spare_.end()) {
            views[w] = *own;
            spare_.erase(own);
        }
    }

    placed_.clear();
    Gtk::Widget* previous = nullptr;
    for (size_t w = 0; w < wanted.size(); ++w) {
        const size_t i = wanted[w];
        const CanvasCard& card = *rows_[i].card;
        CanvasCardView* view = views[w];
        if (view && !built_.contains(card.id)) {
            view->setCard(card, imageFor(card));
            view->set_visible(true);
        } else if (!view && spare_.size() >= kSpareViews) {
            view = spare_.front();
            spare_.erase(spare_.begin());
            view->setCard(card, imageFor(card));
            view->set_visible(true);
        } else if (!view) {
            view = Gtk::make_managed<CanvasCardView>(card, controller_, open_, 1.0, false, imageFor(card));
            view->setDraggable(false);
            view->set_name("canvas-card");
            place(*view, *column_, previous);
        }
        built_[card.id] = view;
        // Children stay in row order, so keyboard focus moves down the rows.
        if (view->get_prev_sibling() != previous) place(*view, *column_, previous);
        previous = view;
        placed_.emplace_back(i, view);
    }
    column_->queue_allocate();
}

void CanvasCardList::layoutRows(int width) {
    for (const auto& [i, view] : placed_) {
        // Rows filtered since the views were placed wait for the next sync.
        if (i >= rows_.size()) continue;
        int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
        view->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
        view->size_allocate({0, tops_[i], width, std::max(0, rows_[i].height - kSpacing)}, -1);
    }
}

void CanvasCardList::refreshEmptyState() {
    const bool none = rows_.empty();
    scroller_->set_visible(!none);
    emptyBox_->set_visible(none);
    // The state stays built while hidden, so a query that finds nothing now
    // and then does not (as typed) builds it only once.
    if (!none) return;
    const bool forQuery = !controller_.query().empty();
    if (forQuery == emptyForQuery_) return;
    emptyForQuery_ = forQuery;
    if (empty_) emptyBox_->remove(*empty_);
    empty_ = forQuery ? Gtk::make_managed<VeruEmptyState>("rectangle.3.group", tr("No result"), "")
                      : Gtk::make_managed<VeruEmptyState>(
                            "rectangle.3.group", tr("An empty canvas"),
                            tr("Use Add to keep the current page, a note or what is on the clipboard."));
    empty_->set_vexpand(true);
    emptyBox_->append(*empty_);
}

VeruEmptyState* CanvasCardList::emptyState() const {
    return emptyBox_->get_visible() ? empty_ : nullptr;
}

std::vector<std::string> CanvasCardList::rowIDs() const {
    std::vector<std::string> ids;
    ids.reserve(rows_.size());
    for (const auto& row : rows_) ids.push_back(row.card->id.toString());
    return ids;
}

std::vector<CanvasCardView*> CanvasCardList::rowViews() const {
    std::vector<CanvasCardView*> views;
    for (auto* child = column_->get_first_child(); child; child = child->get_next_sibling())
        if (auto* view = dynamic_cast<CanvasCardView*>(child); view && view->get_visible()) views.push_back(view);
    return views;
}

}  // namespace quarn
