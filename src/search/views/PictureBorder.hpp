#pragma once

#include "design/DynamicColor.hpp"

#include <gtkmm/widget.h>

namespace quarn {

// A stroke drawn inside a rounded rectangle over a result's picture, in a
// colour that follows the colour scheme. Takes no pointer input.
class PictureBorder : public Gtk::Widget {
public:
    PictureBorder(double radius, double lineWidth, const DynamicColor& color, double opacity = 1);

    void setStroke(double lineWidth, const DynamicColor& color, double opacity = 1);
    double lineWidth() const { return lineWidth_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double radius_;
    double lineWidth_;
    DynamicColor color_;
    double opacity_;
};

}  // namespace quarn
