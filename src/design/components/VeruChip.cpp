/*
 * Draws a capsule behind a row of symbol and label, in colours derived from the tint and the
 * selected flag. The setters store the new value and go through refresh(), which recolours the
 * children at once, while the capsule's own colour is worked out again at each snapshot.
 */
#include "design/components/VeruChip.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTintedText.hpp"

#include <gtkmm/box.h>

namespace quarn {

VeruChip::VeruChip(std::string text, std::optional<std::string> symbol, DynamicColor tint, bool isSelected)
    : Glib::ObjectBase("QuarnVeruChip"), tint_(tint), selected_(isSelected) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    // Without a symbol, symbol_ stays null, so refresh() tests it before use; text_ is set in
    // either case.
    if (symbol) {
        symbol_ = Gtk::make_managed<VeruSymbolView>(*symbol, 10.5);
        symbol_->set_valign(Gtk::Align::CENTER);
        row->append(*symbol_);
    }
    text_ = Gtk::make_managed<VeruTintedText>(std::move(text), VeruText::Font{.size = 11.5, .weight = VeruText::medium}, tint);
    text_->set_valign(Gtk::Align::CENTER);
    row->append(*text_);
    setPadding(9, 4);
    setChild(row);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    refresh();
}

DynamicColor VeruChip::fill() const { return selected_ ? tint_ : tint_.opacity(0.14); }

DynamicColor VeruChip::foreground() const { return selected_ ? DynamicColor::fixed(Rgba::white(1)) : tint_; }

void VeruChip::setSelected(bool isSelected) {
    selected_ = isSelected;
    refresh();
}

void VeruChip::setTint(DynamicColor tint) {
    tint_ = tint;
    refresh();
}

void VeruChip::refresh() {
    if (symbol_) symbol_->setColor(foreground());
    text_->setColor(foreground());
    queue_draw();
}

void VeruChip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, h);
    // A radius of half the height makes the ends semicircles: a height of 24 gives 12. The fill
    // comes before the child, which it would otherwise cover.
    VeruDrawing::fill(snapshot->gobj(), rect, h / 2, fill().resolve(VeruAppearance::schemeOf(*this)));
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
