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

    ids_ = Gtk::StringList::create({});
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
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(ids_), factory);
    list_->add_css_class("quarn-canvas-list");
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_vexpand(true);
    scroller_->set_child(*list_);
    append(*scroller_);

    auto redraw = [this] { refresh(); };
    connections_.push_back(controller_.board.signalChanged().connect(sigc::hide(redraw)));
    connections_.push_back(controller_.query.signalChanged().connect(sigc::hide(redraw)));
    refresh();
}

CanvasCardList::~CanvasCardList() {
    for (auto& connection : connections_) connection.disconnect();
}

void CanvasCardList::refresh() {
    const auto rows = CanvasHeaderActions::listRows(controller_.board(), controller_.query());
    std::vector<Glib::ustring> ids;
    ids.reserve(rows.size());
    for (const auto& card : rows) ids.push_back(card.id.toString());
    // Rebinds every row, so the rows show the board as it is now.
    ids_->splice(0, ids_->get_n_items(), ids);

    const bool none = rows.empty();
    scroller_->set_visible(!none);
    emptyBox_->set_visible(none);
    if (empty_) {
        emptyBox_->remove(*empty_);
        empty_ = nullptr;
    }
    if (none) {
        const bool searching = !controller_.query().empty();
        empty_ = searching ? Gtk::make_managed<VeruEmptyState>("rectangle.3.group", tr("No result"), "")
                           : Gtk::make_managed<VeruEmptyState>(
                                 "rectangle.3.group", tr("An empty canvas"),
                                 tr("Use Add to keep the current page, a note or what is on the clipboard."));
        empty_->set_vexpand(true);
        emptyBox_->append(*empty_);
    }
}

std::vector<std::string> CanvasCardList::rowIDs() const {
    std::vector<std::string> ids;
    for (guint i = 0; i < ids_->get_n_items(); ++i) ids.push_back(ids_->get_string(i));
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
