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

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;

private:
    double ratio_;
};

}  // namespace quarn
