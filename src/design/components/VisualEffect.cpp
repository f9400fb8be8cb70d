/*
 * Paints one translucent colour over the widget's whole area and then the child on top. The colour
 * follows from the material's family, the colour scheme and whether the window is active. The
 * window is looked up on map and forgotten on unrealize; window_ and activeHandler_ change
 * together, so at most one handler is connected, and it queues a redraw when the active state
 * changes.
 */
#include "design/components/VisualEffect.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

#include <algorithm>

namespace quarn {

VisualEffect::VisualEffect(Material material, Blending blending)
    : Glib::ObjectBase("QuarnVisualEffect"), material_(material), blending_(blending) {
    set_can_target(false);
    signal_map().connect([this] {
        // Follow the window's active state while shown.
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
        auto* window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
        // Mapped again in the same window, the widget keeps its handler; in another window the
        // handler moves.
        if (window == window_) return;
        if (window_ && activeHandler_) g_signal_handler_disconnect(window_, activeHandler_);
        window_ = window;
        activeHandler_ = 0;
        if (window_) activeHandler_ = g_signal_connect_swapped(window_, "notify::is-active", G_CALLBACK(gtk_widget_queue_draw), gobj());
    });
    // window_ holds no reference, so it is cleared along with its handler, and the next map looks
    // it up again.
    signal_unrealize().connect([this] {
        if (window_ && activeHandler_) g_signal_handler_disconnect(window_, activeHandler_);
        window_ = nullptr;
        activeHandler_ = 0;
    });
}

VisualEffect::~VisualEffect() {
    if (window_ && activeHandler_) g_signal_handler_disconnect(window_, activeHandler_);
}

void VisualEffect::setMaterial(Material material) {
    material_ = material;
    queue_draw();
}

void VisualEffect::setBlending(Blending blending) {
    blending_ = blending;
    queue_draw();
}

DynamicColor VisualEffect::fill(Material material, bool windowActive) {
    DynamicColor base = Veru::regularMaterial;
    switch (material) {
        case Material::titlebar:
        case Material::sidebar:
        case Material::headerView:
        case Material::windowBackground:
        case Material::underWindowBackground: base = Veru::barMaterial; break;
        case Material::menu:
        case Material::popover:
        case Material::sheet:
        case Material::hudWindow:
        case Material::toolTip: base = Veru::regularMaterial; break;
        case Material::selection:
        case Material::fullScreenUI:
        case Material::contentBackground:
        case Material::underPageBackground: base = Veru::thinMaterial; break;
    }
    if (windowActive) return base;
    // Adds 0.12 to the alpha, capped at full: 0.7 becomes 0.82, and 0.95 becomes 1.
    auto denser = [](Rgba c) { return Rgba{c.red, c.green, c.blue, std::min(1.0, c.alpha + 0.12)}; };
    return {denser(base.light), denser(base.dark)};
}

void VisualEffect::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // With no window known, the fill is the one for an active window.
    const bool active = !window_ || gtk_window_is_active(window_);
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    VeruDrawing::fill(snapshot->gobj(), rect, 0, fill(material_, active).resolve(VeruAppearance::schemeOf(*this)));
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
