#pragma once

#include "design/components/VeruBin.hpp"

namespace quarn {

// Holds its child to at most `limit` wide: the child is given no more than the
// limit, whatever the parent offers (unless its minimum is larger). The child
// sits at the leading edge or in the middle of the width the limit is given.
// Its natural width is the child's, capped at the limit; with `fills` it is the
// limit itself, so a row gives the child up to the limit when there is room.
class VeruWidthLimit : public VeruBin {
public:
    enum class Placement { leading, centred };

    explicit VeruWidthLimit(int limit, Placement placement = Placement::leading, bool fills = false);

    int limit() const { return limit_; }
    void setLimit(int limit);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int limit_;
    Placement placement_;
    bool fills_;
};

}  // namespace quarn
