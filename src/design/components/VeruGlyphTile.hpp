#pragma once

#include "design/DynamicColor.hpp"

#include <gdkmm/paintable.h>
#include <gtkmm/widget.h>

#include <string>

namespace quarn {

// A square site image, or in its place a rounded tile with the first letter of a
// fallback text; clipped to a rounded square of radius 0.22 × size and hidden from
// accessibility. The site glyph, the favicon and the site icon's placeholder differ
// only in the tile's colours and the letter's size.
class VeruGlyphTile : public Gtk::Widget {
public:
    struct Look {
        double letterScale;       // letter size as a share of the side
        DynamicColor tileFill;    // the tile's fill
        DynamicColor letterColor;
    };

    VeruGlyphTile(std::string fallback, double size, Look look);

    void setImage(Glib::RefPtr<Gdk::Paintable> image);
    void setFallback(std::string fallback);
    void setSize(double size);
    void setLook(Look look);

    const std::string& letter() const { return letter_; }
    bool showsImage() const { return static_cast<bool>(image_); }
    double size() const { return size_; }
    double letterPointSize() const { return size_ * look_.letterScale; }

    // Draws a tile of `size` at (x, y) as the widget does, for widgets that
    // draw one among other things; `on` gives the fonts and the colour scheme.
    static void draw(Gtk::Widget& on, GtkSnapshot* snapshot, float x, float y, double size,
                     const Glib::RefPtr<Gdk::Paintable>& image, const std::string& letter, const Look& look);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string letter_;
    double size_;
    Look look_;
    Glib::RefPtr<Gdk::Paintable> image_;
    sigc::connection invalidated_;
};

}  // namespace quarn
