/*
 * Implements a button for one search kind, a symbol beside a title, drawn over a tinted pill when
 * selected. A click only calls the given action; the selected look changes when setSelected() is
 * called, which recolours symbol and title, tells assistive technology and queues the redraw in
 * which snapshot_vfunc() reads selected_.
 */
#include "search/views/ModeTab.hpp"

#include "base/Json.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTintedText.hpp"
#include "search/SearchStateTexts.hpp"

#include <gtkmm/box.h>

namespace quarn {

namespace {
constexpr double kTitleSize = 13;
}

ModeTab::ModeTab(SearchKind kind, bool isSelected, std::function<void()> action)
    : Glib::ObjectBase("QuarnModeTab"), kind_(kind) {
    add_css_class("veru-plain-button");
    set_name("search-tab-" + std::string(enumText(kind)));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    symbol_ = Gtk::make_managed<VeruSymbolView>(std::string(SearchStateTexts::kindSymbol(kind)), kTitleSize);
    symbol_->set_valign(Gtk::Align::CENTER);
    title_ = Gtk::make_managed<VeruTintedText>(title(kind), VeruText::Font{.size = kTitleSize}, Veru::secondary);
    title_->set_valign(Gtk::Align::CENTER);
    row->append(*symbol_);
    row->append(*title_);
    row->set_margin_start(12);
    row->set_margin_end(12);
    row->set_margin_top(6);
    row->set_margin_bottom(6);
    set_child(*row);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title(kind).c_str(), -1);
    // An empty action is not connected, and a click then does nothing.
    if (action) signal_clicked().connect(std::move(action));
    selected_ = !isSelected;  // so that setSelected applies everything
    // Has to come after symbol_ and title_ are created, since setSelected() uses both.
    setSelected(isSelected);
}

void ModeTab::setSelected(bool isSelected) {
    if (isSelected == selected_) return;
    selected_ = isSelected;
    const DynamicColor foreground = isSelected ? Veru::accent : Veru::secondary;
    symbol_->setColor(foreground);
    title_->setColor(foreground);
    title_->setFont({.size = kTitleSize, .weight = isSelected ? VeruText::semibold : VeruText::regular});
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected ? TRUE : FALSE, -1);
    // The pill is drawn by hand in snapshot_vfunc(), so the repaint has to be asked for here.
    queue_draw();
}

// The pill goes first so that symbol and title are painted on top of it. A radius of half the
// height gives round ends: 15 for a tab 30 high.
void ModeTab::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (selected_) {
        const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, h);
        VeruDrawing::fill(snapshot->gobj(), rect, h / 2, Veru::accent.opacity(0.14).resolve(VeruAppearance::schemeOf(*this)));
    }
    Gtk::Button::snapshot_vfunc(snapshot);
}

}  // namespace quarn
