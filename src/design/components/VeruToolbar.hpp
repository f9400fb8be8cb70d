#pragma once

#include "design/Veru.hpp"
#include "design/components/VeruBin.hpp"

#include <gtkmm/box.h>

namespace quarn {

class VeruSurface;

// A row of controls, centred vertically, 4 points apart (2 when compact), whose
// density reaches the controls inside. Floating, it stands on its own floating
// surface with a padding of 8 by 6; otherwise it adds no inset and no surface.
class VeruToolbar : public VeruBin {
public:
    VeruToolbar(Veru::Density density, bool floating, double radius);

    void append(Gtk::Widget& control);
    Gtk::Box& row() { return *row_; }

    void setDensity(Veru::Density density);
    void setFloating(bool floating);
    void setRadius(double radius);
    Veru::Density density() const { return density_; }
    bool isFloating() const { return floating_; }

    static int spacing(Veru::Density density) { return density == Veru::Density::compact ? 2 : 4; }

private:
    void rebuild();

    Veru::Density density_;
    bool floating_;
    double radius_;
    Gtk::Box* row_;
    VeruSurface* surface_ = nullptr;
};

}  // namespace quarn
