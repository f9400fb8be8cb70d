#pragma once

#include "design/DynamicColor.hpp"
#include "design/MotionPolicy.hpp"
#include "design/VeruTransition.hpp"
#include "design/components/VeruSurface.hpp"

#include <optional>

namespace quarn {

// Content floating over the window on an overlay surface, clipped to its shape. The
// panel grows from `anchor` (a unit point): its transition (used by whoever inserts
// it, e.g. a TransitionSlot) is an opacity fade under reduced motion, otherwise a
// fade with a scale from 0.96 about the anchor and an offset of 8 points down for a
// bottom anchor, 6 points up for any other.
class VeruFloatingPanel : public VeruSurface {
public:
    struct UnitPoint {
        double x = 0.5;
        double y = 0.5;
        static constexpr UnitPoint top() { return {0.5, 0}; }
        static constexpr UnitPoint bottom() { return {0.5, 1}; }
        static constexpr UnitPoint center() { return {0.5, 0.5}; }
        friend constexpr bool operator==(const UnitPoint&, const UnitPoint&) = default;
    };

    VeruFloatingPanel(Gtk::Widget& content, double radius, std::optional<DynamicColor> tint, UnitPoint anchor);

    UnitPoint anchor() const { return anchor_; }
    // The transition under this panel's policy.
    VeruTransition transition() const;
    static VeruTransition transition(const MotionPolicy& policy, UnitPoint anchor);

private:
    UnitPoint anchor_;
};

}  // namespace quarn
