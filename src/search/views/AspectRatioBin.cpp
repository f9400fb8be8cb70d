#include "search/views/AspectRatioBin.hpp"

#include <cmath>

namespace quarn {

AspectRatioBin::AspectRatioBin(double ratio) : ratio_(ratio) {}

void AspectRatioBin::setRatio(double ratio) {
    if (ratio == ratio_) return;
    ratio_ = ratio;
    queue_resize();
}

void AspectRatioBin::setChildHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    if (!held_ && missedAllocation_) queue_allocate();
}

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
    natural = forSize > 0 ? static_cast<int>(std::lround(forSize / ratio_)) : 0;
}

}  // namespace quarn
