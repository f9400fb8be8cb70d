#pragma once

#include "design/components/VeruBin.hpp"

#include <optional>

namespace quarn {

// One child kept at a width-to-height ratio: as tall as the width it is given
// asks for (a 16:9 thumbnail taking the full width of its column).
class AspectRatioBin : public VeruBin {
public:
    explicit AspectRatioBin(double ratio);
    ~AspectRatioBin() override;

    // The bin `widget` is, or null.
    static AspectRatioBin* of(GtkWidget* widget);

    double ratio() const { return ratio_; }
    void setRatio(double ratio);

    // Out of sight, the bin can leave its child at its last size: on a page of
    // hundreds, allocating every child's widgets is most of a resize. The child
    // stays mapped (its picture goes on loading) and is sized again on release.
    void setChildHeld(bool held);
    bool childHeld() const { return held_; }

    // The natural height GTK would measure at `width`, worked out from the
    // ratio, for a layout of hundreds that would rather not ask each bin.
    // Known once `noteMeasured` has seen GTK's own answer at the current ratio
    // agree with it: a new ratio, or a margin, is left for GTK to measure.
    std::optional<int> knownHeight(int width) const;
    void noteMeasured(int width, int naturalHeight);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int heightFor(int width) const;

    double ratio_;
    bool held_ = false;
    bool missedAllocation_ = false;
    std::optional<double> checkedRatio_;
};

}  // namespace quarn
