/*
 * Draws a capsule outline around a symbol and a caption, coloured by whether the filter is active.
 * The constructor builds the row and hands it to the bin; foreground and border choose the colours
 * from active_. The symbol and the caption are given their colour, so setActive must pass it
 * again, while the outline's colour is worked out at each draw and needs only a redraw.
 */
#include "search/views/FilterChip.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTintedText.hpp"

#include <gtkmm/box.h>

namespace quarn {

namespace {
constexpr double kTextSize = 12;
}

FilterChip::FilterChip(std::string text, std::string symbol, bool isActive)
    : Glib::ObjectBase("QuarnFilterChip"), active_(isActive) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    symbol_ = Gtk::make_managed<VeruSymbolView>(std::move(symbol), kTextSize);
    symbol_->set_valign(Gtk::Align::CENTER);
    // The initialiser list has already set active_, so foreground gives the right colour here.
    text_ = Gtk::make_managed<VeruTintedText>(std::move(text), VeruText::Font{.size = kTextSize}, foreground());
    text_->set_valign(Gtk::Align::CENTER);
    row->append(*symbol_);
    row->append(*text_);
    setPadding(9, 5);
    setChild(row);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    symbol_->setColor(foreground());
}

DynamicColor FilterChip::foreground() const { return active_ ? Veru::accent : Veru::secondary; }

DynamicColor FilterChip::border() const { return active_ ? Veru::accent.opacity(0.5) : Veru::hairline; }

void FilterChip::setActive(bool isActive) {
    active_ = isActive;
    symbol_->setColor(foreground());
    text_->setColor(foreground());
    queue_draw();
}

void FilterChip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, h);
    // Resolved while drawing, for this widget's current scheme, so a change of scheme shows at the
    // next draw.
    const Rgba stroke = border().resolve(VeruAppearance::schemeOf(*this));
    // Two equal stops make the outline one flat colour.
    const Rgba stops[] = {stroke, stroke};
    VeruDrawing::strokeInside(snapshot->gobj(), rect, h / 2, 1, stops, VeruDrawing::Axis::vertical, 1);
    // This override replaces the default drawing, so without this call the symbol and caption
    // would not appear.
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
