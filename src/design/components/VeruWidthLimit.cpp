#include "design/components/VeruWidthLimit.hpp"

#include <algorithm>

namespace quarn {

VeruWidthLimit::VeruWidthLimit(int limit, Placement placement, bool fills)
    : Glib::ObjectBase("QuarnVeruWidthLimit"), limit_(limit), placement_(placement), fills_(fills) {}

void VeruWidthLimit::setLimit(int limit) {
    if (limit == limit_) return;
    limit_ = limit;
    queue_resize();
}

void VeruWidthLimit::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    // A height is asked for the width the child will really get.
    if (orientation == Gtk::Orientation::VERTICAL && forSize > limit_) forSize = limit_;
    // The width never depends on the height: a viewport asks for the width at
    // its height, which sends every wrapped label inside through a search of
    // widths, layout after layout, for an answer the limit caps anyway.
    if (orientation == Gtk::Orientation::HORIZONTAL) forSize = -1;
    VeruBin::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL)
        natural = fills_ ? std::max(minimum, limit_) : std::clamp(natural, minimum, std::max(minimum, limit_));
}

void VeruWidthLimit::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget* c = child();
    if (!c || !c->get_visible()) return;
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    c->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    // Never below what the child needs, never above the limit unless it needs more.
    const int childWidth = std::max(minimum, std::min(width, limit_));
    int x = placement_ == Placement::centred ? std::max(0, (width - childWidth) / 2) : 0;
    if (placement_ == Placement::leading && get_direction() == Gtk::TextDirection::RTL) x = std::max(0, width - childWidth);
    c->size_allocate(Gtk::Allocation(x, 0, childWidth, height), baseline);
}

}  // namespace quarn
