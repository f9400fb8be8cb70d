/*
 * Lays out one journey as a symbol beside two stacked labels and paints a rounded fill behind them
 * that follows the selection. The constructor puts symbol colour, accessible state and fill
 * straight into the given selection; setSelected later changes the same three together, animating
 * only the fill. Drawing samples the fill's value at that moment, so an animation shows through
 * repeated redraws.
 */
#include "flow/views/JourneyRow.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "flow/views/FlowNodeCard.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

namespace quarn {

JourneyRow::JourneyRow(const FlowJourney& journey, bool isSelected, const std::string& caption)
    : Glib::ObjectBase("QuarnJourneyRow"), journey_(journey), selected_(isSelected),
      fill_({isSelected ? 1.0 : 0.0}), animator_(*this) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    symbol_ = Gtk::make_managed<VeruSymbolView>(FlowNodeCard::kindSymbol(journey.root.kind), 13);
    symbol_->set_size_request(18, -1);
    symbol_->set_valign(Gtk::Align::CENTER);
    symbol_->setColor(isSelected ? Veru::accent : Veru::secondary);
    row->append(*symbol_);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    text->set_hexpand(true);
    title_ = &VeruText::label(journey.root.displayTitle(), {.size = 12.5, .weight = VeruText::medium});
    caption_ = &VeruText::label(caption, {.size = 10.5}, VeruText::Style::secondary);
    for (auto* label : {title_, caption_}) {
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
        // Keeps the label's natural width to about one character, so a long title cannot widen the
        // list; the expanding box supplies the real width.
        label->set_max_width_chars(1);
        text->append(*label);
    }
    row->append(*text);
    setChild(row);
    setPadding(8, 7, 8, 7);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected, -1);
}

void JourneyRow::setSelected(bool isSelected, const MotionAnimation& animation) {
    // An unchanged state returns here, so a repeated call does not restart a running fill
    // animation.
    if (selected_ == isSelected) return;
    selected_ = isSelected;
    symbol_->setColor(isSelected ? Veru::accent : Veru::secondary);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected, -1);
    animator_.animate(fill_, {isSelected ? 1.0 : 0.0}, animation, [this](const auto&) { queue_draw(); });
    queue_draw();
}

void JourneyRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double amount = fill_.valueAt(Animator::now())[0];
    if (amount > 0) {
        const Rgba fill = Veru::raisedFill.resolve(VeruAppearance::schemeOf(*this)).opacity(amount);
        graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        VeruDrawing::fill(snapshot->gobj(), rect, 9, fill);
    }
    // Drawn after the fill so that symbol and text lie on top of it.
    if (auto* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
