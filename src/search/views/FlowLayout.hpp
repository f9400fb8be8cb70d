#pragma once

#include <gtkmm/layoutmanager.h>

namespace quarn {

// Lays a widget's children out left to right at their natural size, wrapping to
// a new row before a child that would pass the width. Height-for-width; its
// minimum width is that of the widest child, its natural width that of one row.
// Measuring and allocating use the same arrangement and keep nothing between passes.
class FlowLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<FlowLayout> create(double spacing);

    double spacing() const { return spacing_; }

protected:
    explicit FlowLayout(double spacing);

    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget& widget) const override;
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override;

private:
    double spacing_;
};

}  // namespace quarn
