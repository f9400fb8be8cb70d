/*
 * Stacks child widgets vertically, measuring them for a width and then dividing the height it is
 * given. Horizontal measuring takes the widest child, vertical measuring adds the heights and the
 * gaps, and allocation measures again at the final width before placing children from the top
 * down. Children that take no part in layout are skipped in both passes, so they leave no gap
 * behind.
 */
#include "design/components/VeruTextColumn.hpp"

#include "design/components/VeruWidgets.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace quarn {

VeruTextColumn::VeruTextColumn(int spacing) : Glib::ObjectBase("QuarnVeruTextColumn"), spacing_(spacing) {
    VeruWidgets::unparentChildrenOnDestroy(*this);
}

// GTK expects a widget to have no children left when it is finalized, so they are detached here
// too.
VeruTextColumn::~VeruTextColumn() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

void VeruTextColumn::append(Gtk::Widget& child) {
    child.insert_at_end(*this);
    queue_resize();
}

Gtk::SizeRequestMode VeruTextColumn::get_request_mode_vfunc() const {
    // One child whose height depends on its width is enough to make the whole column depend on it.
    for (const Gtk::Widget* c = get_first_child(); c; c = c->get_next_sibling())
        if (c->get_request_mode() != Gtk::SizeRequestMode::CONSTANT_SIZE) return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VeruTextColumn::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    int shown = 0;
    for (const Gtk::Widget* c = get_first_child(); c; c = c->get_next_sibling()) {
        if (!c->should_layout()) continue;
        int min = 0, nat = 0, ignored = 0;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            // The children's widths hold at any height.
            c->measure(orientation, -1, min, nat, ignored, ignored);
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        } else {
            c->measure(orientation, forSize, min, nat, ignored, ignored);
            minimum += min;
            natural += nat;
            ++shown;
        }
    }
    // Gaps lie only between shown children: three with a spacing of 4 add 8. The count stays 0 in
    // a horizontal measure, so widths get no spacing.
    if (shown > 1) {
        minimum += (shown - 1) * spacing_;
        natural += (shown - 1) * spacing_;
    }
}

void VeruTextColumn::size_allocate_vfunc(int width, int height, int) {
    // As a vertical box shares its height: each child its minimum, then up to its
    // natural height, then what is left to the children that expand.
    std::vector<GtkRequestedSize> sizes;
    int expanding = 0;
    int left = height;
    for (Gtk::Widget* c = get_first_child(); c; c = c->get_next_sibling()) {
        if (!c->should_layout()) continue;
        int min = 0, nat = 0, ignored = 0;
        c->measure(Gtk::Orientation::VERTICAL, width, min, nat, ignored, ignored);
        sizes.push_back({c->gobj(), min, nat});
        left -= min;
        if (c->compute_expand(Gtk::Orientation::VERTICAL)) ++expanding;
    }
    // Also keeps the unsigned size() - 1 below from wrapping around.
    if (sizes.empty()) return;
    left -= static_cast<int>(sizes.size() - 1) * spacing_;
    // The height may be less than the minimums and gaps together, and GTK's distribution requires
    // space that is not negative.
    left = std::max(0, left);
    // Raises each minimum_size in place towards its natural size and returns what remains, so
    // minimum_size is the height to allocate from here on.
    left = gtk_distribute_natural_allocation(left, static_cast<guint>(sizes.size()), sizes.data());
    const int share = expanding > 0 ? left / expanding : 0;
    // The remainder goes out a pixel at a time from the top: 7 pixels over three expanding
    // children give 3, 2 and 2. With none expanding, the rest stays empty at the bottom.
    int extra = expanding > 0 ? left % expanding : 0;
    int y = 0;
    for (const GtkRequestedSize& size : sizes) {
        auto* child = GTK_WIDGET(size.data);
        int childHeight = size.minimum_size;
        if (gtk_widget_compute_expand(child, GTK_ORIENTATION_VERTICAL)) {
            childHeight += share;
            if (extra > 0) {
                ++childHeight;
                --extra;
            }
        }
        const GtkAllocation at{0, y, width, childHeight};
        gtk_widget_size_allocate(child, &at, -1);
        y += childHeight + spacing_;
    }
}

}  // namespace quarn
