/*
 * Draws a thin progress bar: a faint track, a glow and a gradient capsule whose width follows the
 * progress. Two values are kept apart: progress_ jumps to the new value at once and is what screen
 * readers are told, while shown_ moves towards it and is what gets drawn. setProgress() updates
 * both, and each animation step queues a redraw that reads shown_ again. While the widget is
 * unmapped the accessible value is held back, and on_map() catches up.
 */
#include "views/window/FocusTrail.hpp"

#include "base/I18n.hpp"
#include "design/FocusProgress.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

#include <gtkmm/snapshot.h>
#include "design/components/VeruEnvironment.hpp"

#include <cmath>
#include <vector>

namespace quarn {

namespace {
constexpr double kTrackOpacity = 0.06;
constexpr double kGlowOpacity = 0.6;
constexpr float kGlowRadius = 4;
}  // namespace

FocusTrail::FocusTrail(double thickness)
    : Glib::ObjectBase("QuarnFocusTrail"), thickness_(thickness), animator_(*this) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PROGRESS_BAR, nullptr);
    add_css_class("quarn-focus-trail");
    set_name("focus-trail");
    set_can_target(false);
    set_can_focus(false);
    // The limits are written 0.0 and 100.0 because a variable argument list does no conversion: a
    // plain 0 would be passed as an int where GTK reads a double.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Reading progress").c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 100.0, -1);
    setProgress(0);
}

FocusTrail::~FocusTrail() = default;

void FocusTrail::setProgress(double progress) {
    const bool changed = progress != progress_;
    progress_ = progress;
    // This runs even for an unchanged value. An unmapped trail skips it and on_map() tells the
    // latest progress later.
    if (get_mapped()) tellProgress();
    if (!changed) return;
    animator_.animate(shown_, {progress}, VeruEnvironment::animation(*this, MotionToken::interactive),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

// The value is told while the trail is shown: its text needs the locale's
// number formatter, which a window that never enters focus mode should not make.
void FocusTrail::tellProgress() {
    // The cast to double is needed for the same reason as the limits in the constructor.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                   static_cast<double>(FocusProgress::percent(progress_)),
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, FocusProgress::percentageText(progress_).c_str(),
                                   -1);
}

void FocusTrail::on_map() {
    Gtk::Widget::on_map();
    tellProgress();
}

// Samples the animation at the present moment, so two calls during a move can give different
// widths.
double FocusTrail::drawnFillWidth() const {
    return FocusProgress::trailFillWidth(shown_.valueAt(Animator::now())[0], get_width(), thickness_);
}

void FocusTrail::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                               int& naturalBaseline) const {
    // The height is rounded up to whole pixels, so a thickness of 2.5 asks for 3. The width asks
    // for nothing and is left to the parent.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? static_cast<int>(std::ceil(thickness_)) : 0;
    minimumBaseline = naturalBaseline = -1;
}

void FocusTrail::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const auto width = static_cast<float>(get_width());
    const auto height = static_cast<float>(thickness_);
    const graphene_rect_t track = GRAPHENE_RECT_INIT(0, 0, width, height);
    VeruDrawing::fill(s, track, 0, Veru::primary.resolve(scheme).opacity(kTrackOpacity));

    const auto fill = static_cast<float>(drawnFillWidth());
    // With no fill there must be no glow either, so drawing stops at the track.
    if (fill <= 0) return;
    const graphene_rect_t capsule = GRAPHENE_RECT_INIT(0, 0, fill, height);
    const float radius = height / 2;
    // The glow lies outside the capsule and is drawn before the clip is pushed, which would
    // otherwise cut it away.
    VeruDrawing::outsetShadow(s, capsule, radius, Veru::cyan.opacity(kGlowOpacity), 0, 0, kGlowRadius);
    const GskRoundedRect clip = VeruDrawing::rounded(capsule, radius);
    gtk_snapshot_push_rounded_clip(s, &clip);
    const LinearGradient& gradient = Veru::horizontalGradient();
    std::vector<GskColorStop> stops;
    for (size_t i = 0; i < gradient.colors.size(); ++i)
        stops.push_back({static_cast<float>(gradient.stopOffset(i)), VeruDrawing::gdk(gradient.colors[i])});
    // The gradient spans the fill and not the whole track: a fill of 100 in a width of 400 runs
    // through all the colours within those 100.
    graphene_point_t from = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t to = GRAPHENE_POINT_INIT(fill, 0);
    gtk_snapshot_append_linear_gradient(s, &capsule, &from, &to, stops.data(), stops.size());
    gtk_snapshot_pop(s);
}

}  // namespace quarn
