#pragma once

#include "design/MotionAnimation.hpp"
#include "design/MotionToken.hpp"

#include <functional>
#include <optional>

namespace quarn {

// The animation a change is made under. Observers of model properties read it while
// they are told about a change, so that a view knows whether to animate the change and
// how. Main thread only; transactions nest and the innermost one counts.
struct AnimationTransaction {
    std::optional<MotionToken> token;  // absent when the animation was given directly
    MotionAnimation animation;

    // The transaction a change is being made in, or nullptr outside any.
    static const AnimationTransaction* current();
    // The current transaction's animation, or none outside any.
    static MotionAnimation currentAnimation();
};

// Runs fn inside a transaction whose animation is `token` resolved against
// MotionPolicy::current().
void withAnimation(MotionToken token, const std::function<void()>& fn);
// Runs fn inside a transaction with the given animation.
void withAnimation(MotionAnimation animation, const std::function<void()>& fn);

}  // namespace quarn
