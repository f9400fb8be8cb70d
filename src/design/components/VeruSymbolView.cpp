#include "design/components/VeruSymbolView.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSymbols.hpp"

#include <cmath>

namespace quarn {

VeruSymbolView::VeruSymbolView(std::string symbol, double pointSize)
    : Glib::ObjectBase("QuarnVeruSymbolView"), symbol_(std::move(symbol)), pointSize_(pointSize), color_(Veru::primary), animator_(*this) {
    set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

VeruSymbolView::~VeruSymbolView() = default;

void VeruSymbolView::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    previousSymbol_ = symbol_;
    symbol_ = symbol;
    reduceMotionAtReplace_ = VeruEnvironment::policy(*this).reduceMotion;
    replace_.jumpTo({0.0});
    animator_.animate(replace_, {1.0}, VeruEnvironment::animation(*this, MotionToken::quick),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

void VeruSymbolView::setColor(const DynamicColor& color) {
    if (color == color_) return;
    color_ = color;
    queue_draw();
}

void VeruSymbolView::setPointSize(double pointSize) {
    if (pointSize == pointSize_) return;
    pointSize_ = pointSize;
    queue_resize();
}

void VeruSymbolView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    minimum = natural = static_cast<int>(std::ceil(pointSize_));
    minimumBaseline = naturalBaseline = -1;
}

GtkIconPaintable* VeruSymbolView::iconFor(const std::string& symbol) {
    return VeruSymbols::lookup(*this, symbol, static_cast<int>(std::ceil(pointSize_)));
}

void VeruSymbolView::drawSymbol(GtkSnapshot* snapshot, GtkIconPaintable* icon, double opacity, double scale) {
    if (!icon || opacity <= 0) return;
    const double size = pointSize_ * scale;
    const double x = (get_width() - size) / 2, y = (get_height() - size) / 2;
    const GdkRGBA fg = VeruDrawing::gdk(color_.resolve(VeruAppearance::schemeOf(*this)));
    const GdkRGBA colors[4] = {fg, fg, fg, fg};
    gtk_snapshot_save(snapshot);
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &origin);
    if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), GDK_SNAPSHOT(snapshot), size, size, colors, 4);
    if (opacity < 1) gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

void VeruSymbolView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double p = replace_.valueAt(Animator::now())[0];
    const bool replacing = p < 1 && !previousSymbol_.empty();
    const double shrink = reduceMotionAtReplace_ ? 0 : 0.4;
    if (replacing) {
        GtkIconPaintable* old = iconFor(previousSymbol_);
        drawSymbol(snapshot->gobj(), old, 1 - p, 1 - shrink * p);
        g_object_unref(old);
    }
    if (symbol_.empty()) return;
    GtkIconPaintable* icon = iconFor(symbol_);
    drawSymbol(snapshot->gobj(), icon, replacing ? std::clamp(p, 0.0, 1.0) : 1.0, replacing ? 1 - shrink * (1 - p) : 1.0);
    g_object_unref(icon);
}

}  // namespace quarn
