/*
 * Builds a vertical column of search field, optional header, scrolling rows, empty placeholder and
 * hint line, and ties it to two Property objects of the caller. Up and Down arrive through the
 * field's callbacks, which write the selection; the selection's observer then restyles the rows
 * and scrolls, so changes by key and by the caller take the same path. setItems() replaces the
 * rows wholesale without touching the selection index. A row's click handler keeps just the item's
 * id and looks it up in the current list.
 */
#include "design/components/VeruCommandPalette.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/VeruCommandPaletteRules.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/separator.h>
#include <gtkmm/viewport.h>

#include <cmath>

namespace quarn {

namespace {

constexpr double kRowFontSize = 13.5;

// A rounded fill behind one child.
class Plate : public VeruBin {
public:
    Plate(DynamicColor fill, double radius) : Glib::ObjectBase("QuarnVeruPalettePlate"), fill_(fill), radius_(radius) {}

protected:
    // Replaces the default drawing of children, so the child has to be snapshotted here, after the
    // fill it sits on.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        VeruDrawing::fill(snapshot->gobj(), rect, static_cast<float>(radius_), fill_.resolve(VeruAppearance::schemeOf(*this)));
        if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    }

private:
    DynamicColor fill_;
    double radius_;
};

Gtk::Widget& hairline() {
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    line->add_css_class("veru-hairline");
    return *line;
}

}  // namespace

// One row: icon, title, subtitle, badge, on the selection plate when selected.
class VeruCommandPalette::Row : public Gtk::Button {
public:
    explicit Row(const VeruCommandItem& item) : Glib::ObjectBase("QuarnVeruPaletteRow") {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        icon_ = Gtk::make_managed<VeruSymbolView>(item.symbol, kRowFontSize);
        icon_->set_size_request(20, -1);
        line->append(*icon_);
        auto& title = VeruText::label(item.title, {.size = kRowFontSize});
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_single_line_mode(true);
        line->append(title);
        if (!item.subtitle.empty()) {
            auto& subtitle = VeruText::label(item.subtitle, {.size = kRowFontSize}, VeruText::Style::secondary);
            subtitle.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
            subtitle.set_single_line_mode(true);
            line->append(subtitle);
        }
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        line->append(*spacer);
        // An empty text gets no badge, since the plate's padding alone would still draw as a small
        // pill.
        if (!item.trailing.empty()) {
            auto& text = VeruText::label(item.trailing, {.size = 11, .family = VeruText::Family::rounded},
                                         VeruText::Style::secondary);
            auto* badge = Gtk::make_managed<Plate>(Veru::hoverFill, 5);
            badge->setPadding(6, 2);
            badge->setChild(&text);
            badge->set_valign(Gtk::Align::CENTER);
            line->append(*badge);
        }
        face_ = Gtk::make_managed<Face>();
        face_->setPadding(10, 0);
        face_->set_size_request(-1, static_cast<int>(VeruCommandPaletteRules::rowHeight));
        line->set_valign(Gtk::Align::CENTER);
        face_->setChild(line);
        set_child(*face_);
        VeruPressStyle{0.985, std::nullopt}.apply(*this);
        set_hexpand(true);
        // Clicking a row leaves the keyboard focus where it is, so the search field goes on
        // receiving Up, Down, Return and Escape.
        set_focus_on_click(false);
        set_can_focus(false);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       item.accessibilityLabel().c_str(), -1);
        setSelected(false);
    }

    // The flag lives in the face because the face paints the plate; setting it changes nothing on
    // screen until the queue_draw() below. For an unselected row the accessible state is reset
    // rather than set to FALSE.
    void setSelected(bool selected) {
        face_->selected = selected;
        icon_->setColor(selected ? Veru::accent : Veru::secondary);
        if (selected) {
            gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
        } else {
            gtk_accessible_reset_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
        }
        face_->queue_draw();
    }
    bool isSelected() const { return face_->selected; }

private:
    struct Face : VeruBin {
        bool selected = false;
        Face() : Glib::ObjectBase("QuarnVeruPaletteRowFace") {}
        void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
            if (selected) {
                const graphene_rect_t rect =
                    GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
                VeruDrawing::outsetShadow(snapshot->gobj(), rect, 9, Rgba::white(0, 0.08), 0, 1, 2);
                VeruDrawing::fill(snapshot->gobj(), rect, 9, Veru::selectionFill.resolve(VeruAppearance::schemeOf(*this)));
            }
            if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
        }
    };

    Face* face_;
    VeruSymbolView* icon_;
};

VeruCommandPalette::VeruCommandPalette(quarn::Property<std::string>& query, quarn::Property<int>& selection,
                                       Options options)
    : Glib::ObjectBase("QuarnVeruCommandPalette"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      query_(query),
      selection_(selection),
      options_(std::move(options)) {
    VeruSearchField::Options field;
    field.placeholder = options_.placeholder;
    field.symbol = "command";
    field.height = VeruCommandPaletteRules::fieldHeight;
    field.fontSize = VeruCommandPaletteRules::fieldFontSize;
    field.radius = 0;
    field.focusOnAppear = true;
    field.identifier = "veru-palette-field";
    // The index is worked out from the selection and the list size at the moment of the key, not
    // when the field is built. With no index or no onRun, nothing is run. onRun receives a
    // reference into items_, valid until setItems() brings a different list.
    field.onSubmit = [this] {
        if (auto index = VeruCommandPaletteRules::rowToRun(selection_.get(), items_.size())) {
            if (options_.onRun) options_.onRun(items_[*index]);
        }
    };
    field.onMove = [this](int delta) {
        selection_.set(VeruCommandPaletteRules::moved(selection_.get(), delta, items_.size()));
        return true;
    };
    field.onEscape = [this] {
        if (options_.onDismiss) options_.onDismiss();
        return true;
    };
    field_ = Gtk::make_managed<VeruSearchField>(query_, field);
    append(*field_);
    if (options_.header) append(*options_.header);
    append(hairline());

    rowBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(VeruCommandPaletteRules::rowSpacing));
    const int pad = static_cast<int>(VeruCommandPaletteRules::listPadding);
    rowBox_->set_margin(pad);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The list is as tall as its rows until it reaches maxListHeight, and scrolls beyond that.
    scroller_->set_propagate_natural_height(true);
    scroller_->set_max_content_height(static_cast<int>(options_.maxListHeight));
    scroller_->set_child(*rowBox_);
    scroller_->set_name("veru-palette-list");
    append(*scroller_);

    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    empty->set_valign(Gtk::Align::CENTER);
    auto* glass = Gtk::make_managed<VeruSymbolView>("magnifyingglass", VeruText::title2Size);
    glass->setColor(Veru::tertiary);
    empty->append(*glass);
    auto& none = VeruText::label(tr("No result"), {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    none.set_xalign(0.5);
    empty->append(none);
    auto* emptyBox = Gtk::make_managed<VeruBin>();
    emptyBox->set_size_request(-1, static_cast<int>(VeruCommandPaletteRules::emptyHeight));
    emptyBox->set_hexpand(true);
    emptyBox->set_vexpand(false);
    emptyBox->setChild(empty);
    emptyBox->set_name("veru-palette-empty");
    empty_ = emptyBox;
    append(*empty_);

    footerLine_ = &hairline();
    append(*footerLine_);
    hint_ = &VeruText::label("", {.size = VeruText::captionSize}, VeruText::Style::tertiary);
    hint_->set_margin_start(14);
    hint_->set_margin_end(14);
    hint_->set_margin_top(7);
    hint_->set_margin_bottom(7);
    hint_->set_hexpand(true);
    append(*hint_);
    // Needs hint_ and footerLine_ to exist. The argument is options_.hint itself, so the
    // assignment inside is a self-assignment, which std::string allows.
    setHint(options_.hint);

    // While the palette is unmapped a query change keeps the selection, so a caller can prepare
    // both before showing it.
    queryConnection_ = query_.observe([this](const std::string&) {
        if (get_mapped()) selection_.set(0);
    });
    selectionConnection_ = selection_.observe([this](int) {
        applySelection();
        scrollToSelection();
    });
    // scrollToSelection() does nothing while unmapped, so a selection made earlier gets its scroll
    // request here.
    signal_map().connect([this] { scrollToSelection(); });
    rebuildRows();
}

// The properties outlive the palette and their observers capture it, so without the disconnects a
// later change would call into a destroyed object.
VeruCommandPalette::~VeruCommandPalette() {
    queryConnection_.disconnect();
    selectionConnection_.disconnect();
    // Gone already when the window took the widget down.
    if (scrollTick_ && gobj()) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), scrollTick_);
}

// An equal list keeps the existing rows and scroll position. The selection index is left alone:
// with selection 4 and a new list of 3 items, no row is marked until the selection changes.
void VeruCommandPalette::setItems(std::vector<VeruCommandItem> items) {
    if (items == items_) return;
    items_ = std::move(items);
    rebuildRows();
}

void VeruCommandPalette::setHint(const std::string& hint) {
    options_.hint = hint;
    hint_->set_text(hint);
    hint_->set_visible(!hint.empty());
    footerLine_->set_visible(!hint.empty());
}

Gtk::Button* VeruCommandPalette::row(size_t index) const { return index < rows_.size() ? rows_[index] : nullptr; }

bool VeruCommandPalette::showsEmptyPlaceholder() const { return empty_->get_visible(); }

void VeruCommandPalette::rebuildRows() {
    while (Gtk::Widget* child = rowBox_->get_first_child()) rowBox_->remove(*child);
    // The old rows have just lost their parent, which owned them, so their pointers are dropped
    // before anything can read them.
    rows_.clear();
    for (const VeruCommandItem& item : items_) {
        auto* row = Gtk::make_managed<Row>(item);
        // If two items share an id, the first in the list runs.
        row->signal_clicked().connect([this, id = item.id] {
            // The row's own item, by identity: clicking runs it whatever is selected.
            for (const auto& candidate : items_) {
                if (candidate.id == id) {
                    if (options_.onRun) options_.onRun(candidate);
                    return;
                }
            }
        });
        rowBox_->append(*row);
        rows_.push_back(row);
    }
    scroller_->set_visible(!items_.empty());
    empty_->set_visible(items_.empty());
    applySelection();
    scrollToSelection();
}

// An index that matches no row, such as -1 or one past the end, leaves every row unmarked.
void VeruCommandPalette::applySelection() {
    const int selection = selection_.get();
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelected(static_cast<int>(i) == selection);
}

void VeruCommandPalette::scrollToSelection() {
    // After the next layout, when the rows have their places.
    if (scrollTick_ || !get_mapped()) return;
    // A nonzero scrollTick_ marks a pending callback, so several changes before it runs cause one
    // scroll, to the selection read at that time. Clearing it first allows the next request and
    // tells the destructor that there is nothing to remove. Returning false ends the callback
    // after one run.
    scrollTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        scrollTick_ = 0;
        const int selection = selection_.get();
        Gtk::Button* target = selection >= 0 ? row(static_cast<size_t>(selection)) : nullptr;
        // This is not rowBox_: GTK wraps a child that cannot scroll by itself in a viewport, and
        // get_child() returns that wrapper.
        Gtk::Widget* viewport = scroller_->get_child();
        if (!target || !viewport) return false;
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(GTK_WIDGET(target->gobj()), GTK_WIDGET(viewport->gobj()), &bounds)) return false;
        auto adjustment = scroller_->get_vadjustment();
        const double value = adjustment->get_value();
        const double page = adjustment->get_page_size();
        // The bounds are relative to the visible part, so the scroll value is added to get list
        // coordinates. With value 100 and page 190, a row at 180 and 40 high has top 280 and
        // bottom 320; 320 is beyond 290, so the value becomes 130. A row at -20 has top 80, and
        // the value becomes 80. A row fully in view moves nothing.
        const double top = value + bounds.origin.y;
        const double bottom = top + bounds.size.height;
        if (top < value) {
            adjustment->set_value(top);
        } else if (bottom > value + page) {
            adjustment->set_value(bottom - page);
        }
        return false;
    });
}

}  // namespace quarn
