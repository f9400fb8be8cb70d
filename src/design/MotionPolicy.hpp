#pragma once

#include "design/MotionAnimation.hpp"
#include "design/MotionToken.hpp"

namespace quarn {

// What the user and the system allow of motion in one window.
struct MotionPolicy {
    bool reduceMotion = false;  // the user asked for reduced motion
    bool lowPower = false;      // save decorative motion (power saver, or ambient motion turned off)
    bool isBackground = false;  // the window is not active

    // The animation for `token` under this policy. Constant time, no allocation.
    MotionAnimation resolve(MotionToken token) const;

    // True when continuous decorative motion may run (all three flags false).
    bool allowsDecorativeMotion() const { return !reduceMotion && !lowPower && !isBackground; }

    // The process-wide policy for changes made outside a view (model operations,
    // click handlers, tasks). Main thread only. Its isBackground is always false.
    static const MotionPolicy& current();
    static void setCurrent(MotionPolicy policy);

    friend constexpr bool operator==(const MotionPolicy&, const MotionPolicy&) = default;
};

// The token's own timing, ignoring any policy.
MotionAnimation motionTokenTiming(MotionToken token);
// The token's nominal duration in seconds.
double motionTokenDuration(MotionToken token);

}  // namespace quarn
