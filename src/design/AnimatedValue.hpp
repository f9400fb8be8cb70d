#pragma once

#include "design/EaseOutCurve.hpp"
#include "design/MotionAnimation.hpp"
#include "design/SpringMotion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace quarn {

// A value of N components moving towards a target over time (seconds on a monotonic
// clock). A new target while moving starts from the current value and, for springs,
// the current velocity, so a retargeted motion never jumps or stops dead.
template <std::size_t N>
class AnimatedValue {
public:
    using Vector = std::array<double, N>;

    AnimatedValue() { jumpTo(Vector{}); }
    explicit AnimatedValue(const Vector& initial) { jumpTo(initial); }

    // Sets the value at once; any motion stops.
    void jumpTo(const Vector& value) {
        start_ = target_ = value;
        startVelocity_.fill(0);
        animation_ = MotionAnimation::none();
    }

    // Moves towards `target` from time `now`; no animation means jumping there.
    void animateTo(const Vector& target, const MotionAnimation& animation, double now) {
        if (animation.isNone() || (animation.kind == MotionAnimation::Kind::easeOut && animation.duration <= 0)) {
            jumpTo(target);
            return;
        }
        const Vector value = valueAt(now);
        const Vector velocity = velocityAt(now);
        start_ = value;
        startVelocity_ = velocity;
        target_ = target;
        animation_ = animation;
        startTime_ = now;
    }

    const Vector& target() const { return target_; }
    const MotionAnimation& animation() const { return animation_; }

    Vector valueAt(double now) const {
        if (isSettled(now)) return target_;
        const double t = std::max(0.0, now - startTime_);
        Vector out{};
        if (animation_.kind == MotionAnimation::Kind::easeOut) {
            const double p = EaseOutCurve::value(t / animation_.duration);
            for (std::size_t i = 0; i < N; ++i) out[i] = start_[i] + (target_[i] - start_[i]) * p;
        } else {
            const SpringMotion spring = springMotion();
            for (std::size_t i = 0; i < N; ++i) {
                out[i] = target_[i] + spring.displacement(start_[i] - target_[i], startVelocity_[i], t);
            }
        }
        return out;
    }

    Vector velocityAt(double now) const {
        Vector out{};
        if (isSettled(now)) return out;
        const double t = std::max(0.0, now - startTime_);
        if (animation_.kind == MotionAnimation::Kind::easeOut) {
            const double slope = EaseOutCurve::slope(t / animation_.duration) / animation_.duration;
            for (std::size_t i = 0; i < N; ++i) out[i] = (target_[i] - start_[i]) * slope;
        } else {
            const SpringMotion spring = springMotion();
            for (std::size_t i = 0; i < N; ++i) out[i] = spring.velocity(start_[i] - target_[i], startVelocity_[i], t);
        }
        return out;
    }

    // True once the value rests at its target: an ease has run its duration; a spring
    // has come within a small fraction of its travel and barely moves.
    bool isSettled(double now) const {
        switch (animation_.kind) {
            case MotionAnimation::Kind::none: return true;
            case MotionAnimation::Kind::easeOut: return now - startTime_ >= animation_.duration;
            case MotionAnimation::Kind::spring: break;
        }
        const SpringMotion spring = springMotion();
        const double w0 = spring.angularFrequency();
        double travel = 0;
        for (std::size_t i = 0; i < N; ++i) {
            travel = std::max({travel, std::fabs(start_[i] - target_[i]), std::fabs(startVelocity_[i]) / w0});
        }
        const double epsilon = std::max(1e-4, 1e-3 * travel);
        const double t = std::max(0.0, now - startTime_);
        for (std::size_t i = 0; i < N; ++i) {
            const double x0 = start_[i] - target_[i];
            if (std::fabs(spring.displacement(x0, startVelocity_[i], t)) > epsilon) return false;
            if (std::fabs(spring.velocity(x0, startVelocity_[i], t)) > epsilon * w0) return false;
        }
        return true;
    }

private:
    SpringMotion springMotion() const { return {animation_.response, animation_.dampingFraction}; }

    Vector start_{};
    Vector startVelocity_{};
    Vector target_{};
    MotionAnimation animation_;
    double startTime_ = 0;
};

}  // namespace quarn
