#pragma once

#include "design/components/VeruBin.hpp"

namespace quarn {

// One child kept at a width-to-height ratio: as tall as the width it is given
// asks for (a 16:9 thumbnail taking the full width of its column).
class AspectRatioBin : public VeruBin {
public:
    explicit AspectRatioBin(double ratio);

    double ratio() const { return ratio_; }
    void setRatio(double ratio);

    // Out of sight, the bin can leave its child at its last size: on a page of
    // hundreds, allocating every child's widgets is most of a resize. The child
    // stays mapped (its picture goes on loading) and is sized again on release.
    void setChildHeld(bool held);
    bool childHeld() const { return held_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    double ratio_;
    bool held_ = false;
    bool missedAllocation_ = false;
};

}  // namespace quarn
