#pragma once

#include "design/GridPattern.hpp"
#include "design/Rgba.hpp"
#include "design/VeruViewport.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace quarn {

// A dot grid that follows a viewport: dots of diameter 2 in the primary colour at
// 10 %, the pitch doubling until at least 18 points. Fills the space it is given,
// takes no input and is hidden from accessibility.
class VeruGrid : public Gtk::Widget {
public:
    VeruGrid(VeruViewport viewport, double spacing);

    void setViewport(const VeruViewport& viewport);
    void setSpacing(double spacing);
    // While the viewport moves on every frame (a zoom), dots between whole steps may sit
    // up to half a pixel off vertically, which makes the frame much cheaper to draw.
    void setMoving(bool moving);
    bool isMoving() const { return moving_; }

    // Appends the dots of `pattern` over a width × height area.
    static void appendDots(GtkSnapshot* snapshot, const GridPattern& pattern, double width, double height,
                           const Rgba& color);
    // The dots of `pattern` as appendDots draws them, except that between whole steps one
    // row is drawn once at `deviceScale` and shown at every row, each within half a device
    // pixel of its place.
    static void appendMovingDots(GtkSnapshot* snapshot, const GridPattern& pattern, double width, double height,
                                 const Rgba& color, int deviceScale);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    VeruViewport viewport_;
    double spacing_;
    bool moving_ = false;
};

}  // namespace quarn
