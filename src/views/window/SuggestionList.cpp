/*
 * Mirrors a model's suggestions as a column of clickable rows on a rounded surface. A change of
 * the suggestions runs rebuild(), which throws the rows away and makes new ones; a change of the
 * selection runs refreshSelection(), which only restyles them. A click goes through press() to the
 * callback given at construction. The entries of rows_ stand in the same order as the children of
 * column_, and one index serves the model, rows_ and the click handlers.
 */
#include "views/window/SuggestionList.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/VeruLevel.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "library/AddressBarContent.hpp"
#include "library/AddressBarModel.hpp"

#include <gtkmm/gestureclick.h>

namespace quarn {

namespace {

constexpr double kListRadius = 16;
constexpr int kListPadding = 5;
constexpr int kRowSpacing = 1;
constexpr double kRowRadius = 6;
constexpr int kItemSpacing = 10;
constexpr int kRowPaddingX = 10;
constexpr int kRowPaddingY = 7;
constexpr double kSymbolSize = 12;
constexpr int kSymbolFrameWidth = 18;

}  // namespace

SuggestionList::SuggestionList(AddressBarModel& model, std::function<void(const AddressSuggestion&)> choose)
    : Glib::ObjectBase("QuarnSuggestionList"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      model_(model),
      choose_(std::move(choose)) {
    set_name("suggestion-list");
    add_css_class("quarn-suggestion-list");
    // Never the keyboard's: the address field keeps it while rows are clicked.
    set_focusable(false);
    // Unlike focusable, can-focus also covers the descendants, so no widget inside a row can take
    // the focus either.
    set_can_focus(false);

    column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kRowSpacing);
    column_->set_margin(kListPadding);
    column_->set_halign(Gtk::Align::FILL);
    append(veruSurface(*column_, VeruLevel::overlay, kListRadius));

    model_.suggestions.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &SuggestionList::rebuild)));
    model_.selection.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &SuggestionList::refreshSelection)));
    rebuild();
}

void SuggestionList::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    Gtk::Box::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // Only the width is changed: a minimum of 60 with a natural 900 is reported as 60 and 60,
    // while heights stay as the box measured them.
    if (orientation == Gtk::Orientation::HORIZONTAL) natural = minimum;
}

void SuggestionList::rebuild() {
    while (Gtk::Widget* child = column_->get_first_child()) column_->remove(*child);
    // The rows are managed widgets owned by column_, so the pointers in rows_ are stale once the
    // loop above has removed them; the two must be emptied together.
    rows_.clear();

    const auto& suggestions = model_.suggestions();
    for (size_t index = 0; index < suggestions.size(); ++index) {
        const AddressSuggestion& suggestion = suggestions[index];

        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kItemSpacing);
        content->set_margin_start(kRowPaddingX);
        content->set_margin_end(kRowPaddingX);
        content->set_margin_top(kRowPaddingY);
        content->set_margin_bottom(kRowPaddingY);

        auto* symbol = Gtk::make_managed<VeruSymbolView>(AddressBarContent::suggestionSymbol(suggestion.kind), kSymbolSize);
        // The fixed width lines the titles up for symbols up to 18 wide: margin 10, frame 18 and
        // spacing 10 start each title 38 pixels in.
        symbol->set_size_request(kSymbolFrameWidth, -1);
        symbol->set_halign(Gtk::Align::CENTER);
        symbol->set_valign(Gtk::Align::CENTER);
        content->append(*symbol);

        auto& title = VeruText::label(suggestion.title, {.size = VeruText::bodySize});
        title.set_single_line_mode(true);
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_valign(Gtk::Align::CENTER);
        content->append(title);

        auto& subtitle = VeruText::label(suggestion.subtitle, {.size = VeruText::bodySize}, VeruText::Style::secondary);
        subtitle.set_single_line_mode(true);
        subtitle.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        subtitle.set_valign(Gtk::Align::CENTER);
        content->append(subtitle);

        // The flexible space keeps the texts at the leading edge.
        auto* space = Gtk::make_managed<Gtk::Box>();
        space->set_hexpand(true);
        content->append(*space);

        auto* row = Gtk::make_managed<HoverRow>(false, kRowRadius, *content);
        row->set_focusable(false);
        gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       trFormat("%s, %s", {suggestion.title, suggestion.subtitle}).c_str(), -1);
        // A click, not a button: nothing here takes the focus from the field.
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_PRIMARY);
        // Capturing the index is enough, because rows are not moved or removed singly: each
        // rebuild() replaces them all together with their handlers.
        click->signal_released().connect([this, index](int, double, double) { press(index); });
        row->add_controller(click);
        column_->append(*row);
        rows_.push_back({suggestion, row, symbol});
    }
    // New rows carry no highlight yet, so the current selection is applied to them here.
    refreshSelection();
}

void SuggestionList::refreshSelection() {
    const auto selection = model_.selection();
    for (size_t index = 0; index < rows_.size(); ++index) {
        // Each row is set either way, so the old highlight is cleared without remembering it; a
        // selection that matches no index leaves all rows plain.
        const bool selected = selection == index;
        rows_[index].row->setSelected(selected);
        rows_[index].symbol->setColor(selected ? Veru::accent : Veru::secondary);
    }
}

void SuggestionList::press(size_t index) {
    // With three rows, press(3) does nothing, whereas row(3) throws from at().
    if (index >= rows_.size()) return;
    // A copy: choosing empties the list this row belongs to.
    const AddressSuggestion chosen = rows_[index].suggestion;
    choose_(chosen);
}

}  // namespace quarn
