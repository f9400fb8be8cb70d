/*
 * One progress value, moved by the animator between 0 and 1, drives both the height and the
 * opacity of the child. setRevealed starts the motion, whose step callback asks for a new layout;
 * measuring then scales the height by the progress at that moment, allocation still gives the
 * child its full height, and the snapshot fades it.
 */
#include "design/components/VeruReveal.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace quarn {

// Clipping hides the part of the child that hangs below the shrunken height; without it the child
// would be painted over what follows.
VeruReveal::VeruReveal() : Glib::ObjectBase("QuarnVeruReveal"), animator_(*this) {
    set_overflow(Gtk::Overflow::HIDDEN);
    set_can_target(false);
}

// The motion's callbacks capture this object, and settled_ is destroyed before animator_, so the
// motion is cancelled while both still exist.
VeruReveal::~VeruReveal() { animator_.cancel(&progress_); }

double VeruReveal::progress() const { return progress_.valueAt(Animator::now())[0]; }

void VeruReveal::setRevealed(bool revealed, const MotionAnimation& animation) {
    revealed_ = revealed;
    // Input switches at once, not at the end of the motion: a child being hidden stops taking
    // clicks while it is still visible.
    set_can_target(revealed);
    animator_.animate(
        progress_, {revealed ? 1.0 : 0.0}, animation, [this](const auto&) { queue_resize(); },
        [this] { settled_.emit(); });
    queue_resize();
}

void VeruReveal::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    VeruBin::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) return;
    // The height follows the motion; an overshooting spring may grow past the child a little.
    const double shown = std::max(0.0, progress());
    // A child 80 high asks for 40 at progress 0.5 and for 84 at 1.05.
    minimum = natural = static_cast<int>(std::lround(natural * shown));
}

void VeruReveal::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget* c = child();
    if (!c || !c->get_visible()) return;
    // The child keeps its whole height and is cut at the bottom while it grows.
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    c->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    c->size_allocate(Gtk::Allocation(0, 0, width, std::max(natural, height)), -1);
    (void)baseline;
}

void VeruReveal::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Widget* c = child();
    const double shown = std::clamp(progress(), 0.0, 1.0);
    if (!c || shown <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    // Push and pop test the same constant, so they stay paired.
    if (shown < 1) gtk_snapshot_push_opacity(s, shown);
    snapshot_child(*c, snapshot);
    if (shown < 1) gtk_snapshot_pop(s);
}

}  // namespace quarn
