/*
 * Wraps one label and draws it shrunk and dimmed while it is pressed. setPressed stores the flag
 * and animates a pair of scale and opacity, whose frames only queue redraws; snapshot_vfunc then
 * reads the pair at the current time. Measuring and allocation go straight to the label, so a
 * press leaves the layout alone.
 */
#include "design/components/VeruPressContent.hpp"

#include "design/components/VeruEnvironment.hpp"

#include "design/components/VeruWidgets.hpp"

#include <gtk/gtk.h>

namespace quarn {

VeruPressContent::VeruPressContent(Gtk::Widget& label, double scale, std::optional<VeruHaptics::Kind> haptic)
    : Glib::ObjectBase("QuarnVeruPressContent"), label_(label), scale_(scale), haptic_(haptic), animator_(*this) {
    label_.insert_at_end(*this);
    VeruWidgets::unparentChildrenOnDestroy(*this);
}

VeruPressContent::~VeruPressContent() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

void VeruPressContent::setPressed(bool pressed) {
    // An unchanged flag must not restart the animation or play the haptic again, since the
    // button's state signal also fires for changes other than the press.
    if (pressed == pressed_) return;
    pressed_ = pressed;
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    const double scale = pressed && !policy.reduceMotion ? scale_ : 1.0;
    const double opacity = pressed ? 0.82 : 1.0;
    animator_.animate(look_, {scale, opacity}, policy.resolve(MotionToken::interactive),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
    if (pressed && haptic_) VeruHaptics::play(*haptic_);
}

double VeruPressContent::currentScale() const { return look_.valueAt(Animator::now())[0]; }
double VeruPressContent::currentOpacity() const { return look_.valueAt(Animator::now())[1]; }

void VeruPressContent::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
    label_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void VeruPressContent::size_allocate_vfunc(int width, int height, int baseline) {
    label_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void VeruPressContent::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const auto look = look_.valueAt(Animator::now());
    const float scale = static_cast<float>(look[0]);
    const double opacity = std::clamp(look[1], 0.0, 1.0);
    gtk_snapshot_save(s);
    // The origin moves to the centre, the scale applies, and the origin moves back: at 0.9 a label
    // 100 wide spans 5 to 95.
    if (scale != 1) {
        graphene_point_t centre = GRAPHENE_POINT_INIT(get_width() / 2.0f, get_height() / 2.0f);
        graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
        gtk_snapshot_translate(s, &centre);
        gtk_snapshot_scale(s, scale, scale);
        gtk_snapshot_translate(s, &back);
    }
    if (opacity < 1) gtk_snapshot_push_opacity(s, opacity);
    snapshot_child(label_, snapshot);
    // Push and pop test the same local value, read once above, so they stay paired even while the
    // animation runs.
    if (opacity < 1) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

}  // namespace quarn
