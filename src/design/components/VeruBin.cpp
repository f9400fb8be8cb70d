/*
 * Holds a single child inside padding and is a base for widgets that draw around it. measure_vfunc
 * adds the padding to the child's request, and size_allocate_vfunc takes it off again through
 * contentArea(). Both must use the same four values, so a change of child or padding queues a
 * resize.
 */
#include "design/components/VeruBin.hpp"

#include "design/components/VeruWidgets.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

VeruBin::VeruBin() : Glib::ObjectBase("QuarnVeruBin") { VeruWidgets::unparentChildrenOnDestroy(*this); }

VeruBin::~VeruBin() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

void VeruBin::setChild(Gtk::Widget* child) {
    // Setting the same child again must not unparent it, which could destroy it; null on an empty
    // bin ends here too.
    if (child == get_first_child()) return;
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    if (child) child->insert_at_end(*this);
    queue_resize();
}

void VeruBin::setPadding(double leading, double top, double trailing, double bottom) {
    // Padding is kept in whole pixels, halves rounded away from zero: 2.5 becomes 3.
    leading_ = static_cast<int>(std::lround(leading));
    top_ = static_cast<int>(std::lround(top));
    trailing_ = static_cast<int>(std::lround(trailing));
    bottom_ = static_cast<int>(std::lround(bottom));
    queue_resize();
}

Gtk::SizeRequestMode VeruBin::get_request_mode_vfunc() const {
    // Passes on the child's mode, so wrapping text can still trade height for width through the
    // bin.
    if (const Gtk::Widget* c = child()) return c->get_request_mode();
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VeruBin::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                            int& minimumBaseline, int& naturalBaseline) const {
    const bool horizontal = orientation == Gtk::Orientation::HORIZONTAL;
    const int along = horizontal ? leading_ + trailing_ : top_ + bottom_;
    // forSize is the size in the other direction, so that direction's padding comes off before the
    // child is asked: a height for width 100 with 8 leading and 8 trailing is measured at 84. -1
    // means no constraint and stays -1.
    const int across = horizontal ? top_ + bottom_ : leading_ + trailing_;
    minimum = natural = along;
    minimumBaseline = naturalBaseline = -1;
    if (const Gtk::Widget* c = child(); c && c->get_visible()) {
        int min = 0, nat = 0, minB = -1, natB = -1;
        c->measure(orientation, forSize < 0 ? -1 : std::max(0, forSize - across), min, nat, minB, natB);
        minimum += min;
        natural += nat;
        // Baselines count from the top and apply to vertical measuring, so the top padding shifts
        // them down.
        if (!horizontal && minB >= 0) minimumBaseline = minB + top_;
        if (!horizontal && natB >= 0) naturalBaseline = natB + top_;
    }
}

Gtk::Allocation VeruBin::contentArea(int width, int height) const {
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    // Leading and trailing swap sides in right-to-left text; the sizes cannot fall below 0 when
    // the padding exceeds the space.
    const int left = rtl ? trailing_ : leading_;
    const int right = rtl ? leading_ : trailing_;
    return Gtk::Allocation(left, top_, std::max(0, width - left - right), std::max(0, height - top_ - bottom_));
}

void VeruBin::size_allocate_vfunc(int width, int height, int baseline) {
    if (Gtk::Widget* c = child(); c && c->get_visible()) {
        // The baseline is moved into the child's own coordinates, the reverse of the shift made
        // when measuring.
        c->size_allocate(contentArea(width, height), baseline >= 0 ? baseline - top_ : -1);
    }
}

}  // namespace quarn
