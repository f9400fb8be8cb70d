/*
 * Sets up an overlay surface that clips its one child, and works out the transition for showing
 * it; nothing here runs that transition.
 */
#include "design/components/VeruFloatingPanel.hpp"

#include "design/components/VeruEnvironment.hpp"

namespace quarn {

VeruFloatingPanel::VeruFloatingPanel(Gtk::Widget& content, double radius, std::optional<DynamicColor> tint,
                                     UnitPoint anchor)
    : VeruSurface(VeruLevel::overlay, radius, std::move(tint), false, false), anchor_(anchor) {
    setClipsContent(true);
    setChild(&content);
}

VeruTransition VeruFloatingPanel::transition() const { return transition(VeruEnvironment::policy(*this), anchor_); }

VeruTransition VeruFloatingPanel::transition(const MotionPolicy& policy, UnitPoint anchor) {
    if (policy.reduceMotion) return VeruTransition::opacity();
    // The anchor must equal `bottom()` in both coordinates to get 8: {0.5, 1} does, while {0, 1},
    // like the centre, gets -6.
    return {.fades = true,
            .offsetY = anchor == UnitPoint::bottom() ? 8.0 : -6.0,
            .scale = 0.96,
            .anchorX = anchor.x,
            .anchorY = anchor.y};
}

}  // namespace quarn
