/*
 * Measures and places a widget's children in wrapping rows. Both passes collect natural sizes with
 * measuredChildren and pass them to arrangement; measuring takes the width or height of the
 * outcome, allocating its origins. As both use the same sizes and spacing, the height reported for
 * a width matches the rows later placed in it.
 */
#include "search/views/FlowLayout.hpp"

#include "search/ResultArrangement.hpp"

#include <gtkmm/widget.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarn {

namespace {

// One child during a single pass. The pointer is borrowed; the widget is not owned here.
struct Child {
    Gtk::Widget* widget;
    FlowArrangement::Size size;
};

// Every laid-out child with its natural size, asked once.
std::vector<Child> measuredChildren(const Gtk::Widget& widget) {
    std::vector<Child> children;
    // The walk needs children that can be changed, because allocate_vfunc later sizes them through
    // these pointers.
    auto& parent = const_cast<Gtk::Widget&>(widget);
    for (Gtk::Widget* child = parent.get_first_child(); child; child = child->get_next_sibling()) {
        // Hidden children, and those with their own surface such as popovers, take no part;
        // counting them would leave gaps in the rows.
        if (!child->should_layout()) continue;
        Gtk::Requisition minimum, natural;
        child->get_preferred_size(minimum, natural);
        children.push_back({child, {static_cast<double>(natural.get_width()), static_cast<double>(natural.get_height())}});
    }
    return children;
}

FlowArrangement arrangement(const std::vector<Child>& children, double maxWidth, double spacing) {
    // The index is the position in `children`, so origins[i] belongs to children[i].
    return FlowArrangement::arrange(maxWidth, spacing, children.size(), [&](size_t i) { return children[i].size; });
}

// No row reaches this width, so nothing wraps.
constexpr double kOpen = std::numeric_limits<double>::infinity();

}  // namespace

Glib::RefPtr<FlowLayout> FlowLayout::create(double spacing) {
    // The new object's first reference passes to the returned pointer, so no extra one is taken.
    return Glib::make_refptr_for_instance(new FlowLayout(spacing));
}

FlowLayout::FlowLayout(double spacing) : Glib::ObjectBase("QuarnFlowLayout"), spacing_(spacing) {}

Gtk::SizeRequestMode FlowLayout::get_request_mode_vfunc(const Gtk::Widget&) const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void FlowLayout::measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                               int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    const auto children = measuredChildren(widget);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Narrowest: one child a row; widest: one row.
        minimum = static_cast<int>(std::ceil(arrangement(children, 0, spacing_).width));
        // Rounded up because the spacing can be fractional: widths 40 and 60 with spacing 4.5 need
        // 104.5, and reporting 104 would push the second child to a new row.
        natural = static_cast<int>(std::ceil(arrangement(children, kOpen, spacing_).width));
        return;
    }
    // GTK passes -1 when no width is given; the answer is then the height of a single row.
    const double width = forSize < 0 ? kOpen : forSize;
    // Both are the same, since the rows cannot be squeezed below their children's natural heights.
    minimum = natural = static_cast<int>(std::ceil(arrangement(children, width, spacing_).height));
}

void FlowLayout::allocate_vfunc(const Gtk::Widget& widget, int width, int, int) {
    const auto children = measuredChildren(widget);
    const auto arranged = arrangement(children, width, spacing_);
    for (size_t i = 0; i < children.size(); ++i) {
        const Point& p = arranged.origins[i];
        // Only the origins need rounding, as the sizes came from whole pixels. With spacing 4.5, a
        // child after one 40 wide starts at 44.5, rounded to 45. The final -1 means no baseline.
        children[i].widget->size_allocate(
            Gtk::Allocation(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
                            static_cast<int>(children[i].size.width), static_cast<int>(children[i].size.height)),
            -1);
    }
}

}  // namespace quarn
