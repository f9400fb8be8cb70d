/*
 * Arranges a widget's children in columns by handing their count and a height callback to
 * MasonryArrangement. measure_vfunc() and allocate_vfunc() each run the whole arrangement again,
 * so both must collect children and ask heights in the same way, or the children would not fit the
 * height requested. Allocation also reads the band given to setBand() to hold bins outside it;
 * setBand() starts no layout pass itself.
 */
#include "search/views/MasonryLayout.hpp"

#include "search/ResultArrangement.hpp"
#include "search/views/AspectRatioBin.hpp"

#include <gtkmm/widget.h>

#include <cmath>
#include <vector>

namespace quarn {

namespace {

// Walked through the C API: on a page of hundreds, looking up each child's
// C++ wrapper is a noticeable part of a pass.
std::vector<GtkWidget*> laidOutChildren(const Gtk::Widget& widget) {
    // Sibling order is the arrangement order. Hidden children, and those a parent doesn't lay out,
    // such as popovers, take no slot.
    std::vector<GtkWidget*> children;
    for (GtkWidget* child = gtk_widget_get_first_child(const_cast<GtkWidget*>(widget.gobj())); child;
         child = gtk_widget_get_next_sibling(child))
        if (gtk_widget_should_layout(child)) children.push_back(child);
    return children;
}

// A bin's height follows from its ratio once GTK has agreed with it, which
// spares a pass asking hundreds of tiles; anything else is measured.
int naturalHeight(GtkWidget* child, int width) {
    AspectRatioBin* bin = AspectRatioBin::of(child);
    if (bin)
        if (const auto known = bin->knownHeight(width)) return *known;
    int minimum = 0, natural = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    // Lets the bin compare its ratio's height with GTK's, so that knownHeight() can answer in a
    // later pass.
    if (bin) bin->noteMeasured(width, natural);
    return natural;
}

MasonryArrangement arrangement(const std::vector<GtkWidget*>& children, double width, double columnWidth,
                               double spacing) {
    // Heights are asked at the floored width because allocate_vfunc() floors it too: a column of
    // 196.7 is measured and given as 196.
    return MasonryArrangement::arrange(width, columnWidth, spacing, children.size(), [&](size_t i, double itemWidth) {
        return static_cast<double>(naturalHeight(children[i], static_cast<int>(std::floor(itemWidth))));
    });
}

}  // namespace

Glib::RefPtr<MasonryLayout> MasonryLayout::create(double columnWidth, double spacing) {
    return Glib::make_refptr_for_instance(new MasonryLayout(columnWidth, spacing));
}

MasonryLayout::MasonryLayout(double columnWidth, double spacing)
    : Glib::ObjectBase("QuarnMasonryLayout"), columnWidth_(columnWidth), spacing_(spacing) {}

Gtk::SizeRequestMode MasonryLayout::get_request_mode_vfunc(const Gtk::Widget&) const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void MasonryLayout::measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                                  int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Any width will do: the columns follow it.
        minimum = 0;
        natural = static_cast<int>(MasonryArrangement::unproposedWidth);
        return;
    }
    const double width = forSize < 0 ? MasonryArrangement::unproposedWidth : forSize;
    const auto arranged = arrangement(laidOutChildren(widget), width, columnWidth_, spacing_);
    // Rounded up so that a fraction isn't cut off at the bottom: 812.3 becomes 813.
    minimum = natural = static_cast<int>(std::ceil(arranged.height));
}

void MasonryLayout::allocate_vfunc(const Gtk::Widget& widget, int width, int, int) {
    const auto children = laidOutChildren(widget);
    const auto arranged = arrangement(children, width, columnWidth_, spacing_);
    const Band band = band_ ? band_() : Band();
    for (size_t i = 0; i < children.size(); ++i) {
        // A child without a frame still gets an empty allocation, as GTK expects one for each
        // child it lays out.
        if (i >= arranged.frames.size()) {
            const GtkAllocation none{0, 0, 0, 0};
            gtk_widget_size_allocate(children[i], &none, -1);
            continue;
        }
        const Rect& r = arranged.frames[i];
        const int x = static_cast<int>(std::lround(r.x));
        const int y = static_cast<int>(std::lround(r.y));
        const int w = std::max(0, static_cast<int>(std::floor(r.width)));
        const int h = std::max(0, static_cast<int>(std::lround(r.height)));
        // Set before the child is allocated, so that it counts in this pass. With a band of 400 to
        // 1000, a bin from 100 to 400 is held and one from 390 to 420 is not; without a band none
        // is.
        if (auto* bin = AspectRatioBin::of(children[i]))
            bin->setChildHeld(band && (y + h <= band->first || y >= band->second));
        const GtkAllocation frame{x, y, w, h};
        gtk_widget_size_allocate(children[i], &frame, -1);
    }
}

}  // namespace quarn
