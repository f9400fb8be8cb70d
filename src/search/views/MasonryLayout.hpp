#pragma once

#include <gtkmm/layoutmanager.h>

#include <functional>
#include <optional>

namespace quarn {

// Lays a widget's children out in equal-width columns (never fewer than two),
// each child dropped into the shortest column at the height it asks for at the
// column's width. Height-for-width; measuring and allocating use the same
// arrangement and keep nothing between passes. Width left open: 600. An
// AspectRatioBin's height is taken from its ratio once GTK's measure has
// agreed with it (see AspectRatioBin::knownHeight).
class MasonryLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<MasonryLayout> create(double columnWidth, double spacing);

    double columnWidth() const { return columnWidth_; }
    double spacing() const { return spacing_; }

    // The rows of the widget worth sizing in full now (top, bottom), as a
    // scroller shows them; children outside that can hold their own child at
    // its last size (AspectRatioBin) do. Nothing: every child in full.
    using Band = std::optional<std::pair<double, double>>;
    void setBand(std::function<Band()> band) { band_ = std::move(band); }

protected:
    MasonryLayout(double columnWidth, double spacing);

    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget& widget) const override;
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override;

private:
    double columnWidth_;
    double spacing_;
    std::function<Band()> band_;
};

}  // namespace quarn
