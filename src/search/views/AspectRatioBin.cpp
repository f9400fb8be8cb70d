/*
 * Makes a widget as tall as its width divided by the ratio. measure_vfunc reports that height to
 * GTK; knownHeight gives the same figure without measuring, once noteMeasured has confirmed it.
 * While the child is held, size_allocate_vfunc skips the base class and records the miss, which
 * setChildHeld makes good on release.
 */
#include "search/views/AspectRatioBin.hpp"

#include <cmath>

namespace quarn {

namespace {

GQuark binQuark() {
    static const GQuark quark = g_quark_from_static_string("quarn-aspect-ratio-bin");
    return quark;
}

}  // namespace

AspectRatioBin::AspectRatioBin(double ratio) : ratio_(ratio) {
    g_object_set_qdata(G_OBJECT(gobj()), binQuark(), this);
}

AspectRatioBin::~AspectRatioBin() {
    // Cleared so that `of` cannot return a pointer to a destroyed bin while the GTK widget is
    // still alive.
    if (gobj()) g_object_set_qdata(G_OBJECT(gobj()), binQuark(), nullptr);
}

AspectRatioBin* AspectRatioBin::of(GtkWidget* widget) {
    return static_cast<AspectRatioBin*>(g_object_get_qdata(G_OBJECT(widget), binQuark()));
}

void AspectRatioBin::setRatio(double ratio) {
    if (ratio == ratio_) return;
    ratio_ = ratio;
    // checkedRatio_ needs no reset: it no longer equals ratio_, so knownHeight gives none until
    // the next matching measurement.
    queue_resize();
}

void AspectRatioBin::setChildHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    // If no allocation was skipped, the child already has the right size.
    if (!held_ && missedAllocation_) queue_allocate();
}

std::optional<int> AspectRatioBin::knownHeight(int width) const {
    if (checkedRatio_ != ratio_) return std::nullopt;
    return heightFor(width);
}

void AspectRatioBin::noteMeasured(int width, int naturalHeight) {
    // At 16:9 a width of 320 gives 180. A measured 188, say from a margin, withdraws the
    // confirmation for every width.
    if (naturalHeight == heightFor(width)) checkedRatio_ = ratio_;
    else checkedRatio_.reset();
}

int AspectRatioBin::heightFor(int width) const { return width > 0 ? static_cast<int>(std::lround(width / ratio_)) : 0; }

void AspectRatioBin::size_allocate_vfunc(int width, int height, int baseline) {
    missedAllocation_ = held_;
    if (!held_) VeruBin::size_allocate_vfunc(width, height, baseline);
}

Gtk::SizeRequestMode AspectRatioBin::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void AspectRatioBin::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The picture never asks for width: the column decides it.
        minimum = natural = 0;
        return;
    }
    // GTK expects heights that never grow with the width given; only the
    // natural height follows the ratio, so the picture gets it wherever there is room.
    minimum = 0;
    // A width of -1, meaning none given, yields 0.
    natural = heightFor(forSize);
}

}  // namespace quarn
