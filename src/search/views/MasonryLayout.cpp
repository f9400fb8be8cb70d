#include "search/views/MasonryLayout.hpp"

#include "search/ResultArrangement.hpp"
#include "search/views/AspectRatioBin.hpp"

#include <gtkmm/widget.h>

#include <cmath>
#include <vector>

namespace quarn {

namespace {

std::vector<Gtk::Widget*> laidOutChildren(const Gtk::Widget& widget) {
    std::vector<Gtk::Widget*> children;
    auto& parent = const_cast<Gtk::Widget&>(widget);
    for (Gtk::Widget* child = parent.get_first_child(); child; child = child->get_next_sibling())
        if (child->should_layout()) children.push_back(child);
    return children;
}

MasonryArrangement arrangement(const std::vector<Gtk::Widget*>& children, double width, double columnWidth,
                               double spacing) {
    return MasonryArrangement::arrange(width, columnWidth, spacing, children.size(), [&](size_t i, double itemWidth) {
        int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
        children[i]->measure(Gtk::Orientation::VERTICAL, static_cast<int>(std::floor(itemWidth)), minimum, natural,
                             minimumBaseline, naturalBaseline);
        return static_cast<double>(natural);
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
    minimum = natural = static_cast<int>(std::ceil(arranged.height));
}

void MasonryLayout::allocate_vfunc(const Gtk::Widget& widget, int width, int, int) {
    const auto children = laidOutChildren(widget);
    const auto arranged = arrangement(children, width, columnWidth_, spacing_);
    const Band band = band_ ? band_() : Band();
    for (size_t i = 0; i < children.size(); ++i) {
        if (i >= arranged.frames.size()) {
            children[i]->size_allocate(Gtk::Allocation(0, 0, 0, 0), -1);
            continue;
        }
        const Rect& r = arranged.frames[i];
        const int x = static_cast<int>(std::lround(r.x));
        const int y = static_cast<int>(std::lround(r.y));
        const int w = std::max(0, static_cast<int>(std::floor(r.width)));
        const int h = std::max(0, static_cast<int>(std::lround(r.height)));
        if (auto* bin = dynamic_cast<AspectRatioBin*>(children[i]))
            bin->setChildHeld(band && (y + h <= band->first || y >= band->second));
        children[i]->size_allocate(Gtk::Allocation(x, y, w, h), -1);
    }
}

}  // namespace quarn
