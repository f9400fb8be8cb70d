#include "canvas/views/CanvasCardList.hpp"

#include "base/I18n.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasHeaderActions.hpp"
#include "canvas/CanvasStore.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruSearchField.hpp"

#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <unordered_map>

namespace quarn {

namespace {

constexpr int kPadding = 12;
constexpr int kSpacing = 10;

// One row: the card view across the full width, at least as tall as its kind
// asks and as tall as the card itself.
class Row : public VeruBin {
public:
    Row() : Glib::ObjectBase("QuarnCanvasListRow") {}

    CanvasCardView* view() const { return dynamic_cast<CanvasCardView*>(child()); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        auto* card = view();
        if (!card || orientation == Gtk::Orientation::HORIZONTAL) return;
        (void)forSize;
        const auto kind = card->card().kind;
        const bool image = kind == CanvasCard::Kind::image || kind == CanvasCard::Kind::capture;
        const int least = image ? CanvasCardList::kImageRowHeight : CanvasCardList::kRowHeight;
        minimum = natural = std::max(least, static_cast<int>(card->card().height)) + kSpacing;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        if (auto* c = child()) c->size_allocate({0, 0, width, std::max(0, height - kSpacing)}, baseline);
    }
};

}  // namespace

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

    cards_ = Gio::ListStore<Gtk::StringObject>::create();
    filter_ = Glib::wrap(GTK_FILTER(gtk_custom_filter_new(
        [](gpointer item, gpointer self) -> gboolean {
            return static_cast<const CanvasCardList*>(self)->matches(
                gtk_string_object_get_string(GTK_STRING_OBJECT(item)));
        },
        this, nullptr)));
    rows_ = Gtk::FilterListModel::create(cards_, filter_);
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_child(*Gtk::make_managed<Row>());
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<Row*>(item->get_child());
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!row || !text) return;
        auto id = Uuid::parse(text->get_string().raw());
        const CanvasBoard& board = controller_.board();
        const CanvasCard* card = id ? board.findCard(*id) : nullptr;
        if (!card) return;
        auto image = card->asset ? controller_.store().assetURL(card->asset, board.id) : std::nullopt;
        if (auto* view = row->view()) {
            view->setCard(*card, std::move(image));
        } else {
            auto* made = Gtk::make_managed<CanvasCardView>(*card, controller_, open_, 1.0, false, std::move(image));
            made->setDraggable(false);
            made->set_name("canvas-card");
            row->setChild(made);
        }
        row->queue_resize();
    });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(rows_), factory);
    list_->add_css_class("quarn-canvas-list");
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_vexpand(true);
    scroller_->set_child(*list_);
    append(*scroller_);

    connections_.push_back(controller_.board.signalChanged().connect(sigc::hide([this] { refreshRows(); })));
    connections_.push_back(controller_.query.signalChanged().connect(sigc::hide([this] { refreshFilter(); })));
    refreshRows();
}

CanvasCardList::~CanvasCardList() {
    for (auto& connection : connections_) connection.disconnect();
}

bool CanvasCardList::matches(const char* id) const {
    return !matching_ || matching_->contains(id);
}

void CanvasCardList::computeMatching() {
    // Whether the query is empty is decided on the untrimmed text: blanks match nothing.
    const CanvasBoard& board = controller_.board();
    const std::string& query = controller_.query();
    if (query.empty()) {
        matching_.reset();
        return;
    }
    matching_.emplace();
    for (const auto& card : board.search(query)) matching_->insert(card.id.toString());
}

void CanvasCardList::refreshRows() {
    computeMatching();
    // The board's order, each card keeping the item it had, so that the list
    // rebinds only rows whose card is new to it.
    const auto order = CanvasHeaderActions::listRows(controller_.board(), "");
    std::unordered_map<std::string, Glib::RefPtr<Gtk::StringObject>> kept;
    const guint count = cards_->get_n_items();
    bool same = count == order.size();
    for (guint i = 0; i < count; ++i) {
        auto item = cards_->get_item(i);
        const std::string id = item->get_string();
        if (same && id != order[i].id.toString()) same = false;
        kept.emplace(id, std::move(item));
    }
    if (!same) {
        std::vector<Glib::RefPtr<Gtk::StringObject>> items;
        items.reserve(order.size());
        for (const auto& card : order) {
            const std::string id = card.id.toString();
            auto found = kept.find(id);
            if (found != kept.end()) {
                items.push_back(std::move(found->second));
                kept.erase(found);  // a second card of the same id gets its own item
            } else {
                items.push_back(Glib::wrap(gtk_string_object_new(id.c_str())));
            }
        }
        cards_->splice(0, count, items);
    }
    gtk_filter_changed(filter_->gobj(), GTK_FILTER_CHANGE_DIFFERENT);

    // Rows that stayed bound show the card as the board holds it now.
    const CanvasBoard& board = controller_.board();
    for (auto* view : rowViews()) {
        const CanvasCard* card = board.findCard(view->card().id);
        if (!card) continue;
        view->setCard(*card, card->asset ? controller_.store().assetURL(card->asset, board.id) : std::nullopt);
        if (auto* row = view->get_parent()) row->queue_resize();
    }
    refreshEmptyState();
}

void CanvasCardList::refreshFilter() {
    computeMatching();
    gtk_filter_changed(filter_->gobj(), GTK_FILTER_CHANGE_DIFFERENT);
    refreshEmptyState();
}

void CanvasCardList::refreshEmptyState() {
    const bool none = rows_->get_n_items() == 0;
    scroller_->set_visible(!none);
    emptyBox_->set_visible(none);
    const std::optional<bool> wanted = none ? std::optional(!controller_.query().empty()) : std::nullopt;
    if (wanted == emptyForQuery_) return;
    emptyForQuery_ = wanted;
    if (empty_) {
        emptyBox_->remove(*empty_);
        empty_ = nullptr;
    }
    if (!wanted) return;
    empty_ = *wanted ? Gtk::make_managed<VeruEmptyState>("rectangle.3.group", tr("No result"), "")
                     : Gtk::make_managed<VeruEmptyState>(
                           "rectangle.3.group", tr("An empty canvas"),
                           tr("Use Add to keep the current page, a note or what is on the clipboard."));
    empty_->set_vexpand(true);
    emptyBox_->append(*empty_);
}

std::vector<std::string> CanvasCardList::rowIDs() const {
    std::vector<std::string> ids;
    for (guint i = 0; i < rows_->get_n_items(); ++i)
        if (auto item = std::dynamic_pointer_cast<Gtk::StringObject>(rows_->get_object(i)))
            ids.push_back(item->get_string());
    return ids;
}

std::vector<CanvasCardView*> CanvasCardList::rowViews() const {
    std::vector<CanvasCardView*> views;
    for (auto* child = list_->get_first_child(); child; child = child->get_next_sibling())
        for (auto* inner = child->get_first_child(); inner; inner = inner->get_next_sibling())
            if (auto* row = dynamic_cast<Row*>(inner))
                if (auto* view = row->view()) views.push_back(view);
    return views;
}

}  // namespace quarn
