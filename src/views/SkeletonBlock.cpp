/*
 * Draws a rounded placeholder bar whose opacity pulses slowly while it is mapped. Mapping records
 * the start time and adds a tick callback that asks for a redraw each frame; unmapping removes it.
 * Each drawing works out its opacity from the time passed, so no animation state is kept between
 * frames.
 */
#include "views/SkeletonBlock.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"

#include <cmath>
#include <numbers>

namespace quarn {

SkeletonBlock::SkeletonBlock(double height, std::optional<double> width, double radius)
    : Glib::ObjectBase("QuarnSkeletonBlock"), height_(height), width_(width), radius_(radius) {
    set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    if (!width_) {
        set_hexpand(true);
        set_halign(Gtk::Align::FILL);
    } else {
        set_halign(Gtk::Align::START);
    }
    signal_map().connect([this] {
        // Restarted at each mapping, so the pulse begins again at its brightest.
        appearedAt_ = g_get_monotonic_time();
        // A callback already running is kept, so there is never a second one.
        if (VeruEnvironment::policy(*this).reduceMotion || tickId_) return;
        tickId_ = gtk_widget_add_tick_callback(
            GTK_WIDGET(gobj()),
            [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
                gtk_widget_queue_draw(widget);
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr);
    });
    signal_unmap().connect([this] {
        if (tickId_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
        // Zero marks the callback as gone, which keeps the destructor from removing it again.
        tickId_ = 0;
    });
}

SkeletonBlock::~SkeletonBlock() {
    if (tickId_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
}

// Swings between 0.2 and 0.1 over 1.8 seconds. At 0.45 s the leg is 0.5, eased 0.5, giving 0.15;
// at 0.9 s it is 1, giving 0.1; at 1.35 s it is back at 0.5 and 0.15.
double SkeletonBlock::pulseOpacity(double seconds, bool reduceMotion) {
    if (reduceMotion || seconds <= 0) return 0.2;
    const double cycle = std::fmod(seconds, 1.8);
    const double leg = cycle < 0.9 ? cycle / 0.9 : 2 - cycle / 0.9;  // out and back
    const double eased = 0.5 - 0.5 * std::cos(std::numbers::pi * leg);  // ease in and out
    return 0.2 - 0.1 * eased;
}

double SkeletonBlock::currentOpacity() const {
    // Without a tick callback nothing drives redraws, so the bar rests at 0.2 instead of freezing
    // mid-pulse.
    const bool still = VeruEnvironment::policy(*this).reduceMotion || !tickId_;
    return pulseOpacity((g_get_monotonic_time() - appearedAt_) / 1e6, still);
}

void SkeletonBlock::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                  int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = static_cast<int>(std::lround(height_));
    } else {
        // Without a fixed width the block asks for nothing and takes what its parent gives.
        minimum = natural = width_ ? static_cast<int>(std::lround(*width_)) : 0;
    }
}

void SkeletonBlock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // A fixed width and the height are drawn as given, even when the allocation is larger.
    const float w = width_ ? static_cast<float>(*width_) : static_cast<float>(get_width());
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, w, static_cast<float>(height_));
    VeruDrawing::fill(snapshot->gobj(), rect, static_cast<float>(radius_),
                      Veru::secondary.resolve(VeruAppearance::schemeOf(*this)).opacity(currentOpacity()));
}

}  // namespace quarn
