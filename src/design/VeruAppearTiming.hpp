#pragma once

#include "design/MotionAnimation.hpp"
#include "design/MotionPolicy.hpp"

namespace quarn {

// The staggered entrance of sections: each fades in and rises 14 points, later the
// higher its order, with the `expressive` motion.
struct VeruAppearTiming {
    static constexpr double stepSeconds = 0.045;
    static constexpr int maxSteps = 10;
    static constexpr double lift = 14;

    // Seconds before the entrance of `order` starts: min(order, 10) × 0.045.
    static double delay(int order);
    // How far below its place a waiting view sits: 14, or 0 under reduced motion.
    static double offset(const MotionPolicy& policy) { return policy.reduceMotion ? 0 : lift; }
    static MotionAnimation animation(const MotionPolicy& policy) { return policy.resolve(MotionToken::expressive); }
};

}  // namespace quarn
