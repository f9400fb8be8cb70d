#pragma once

namespace quarn {

// How a change is animated: not at all, along an ease-out curve of a duration, or by
// a spring of a response and a damping fraction (blend duration 0). Times in seconds.
struct MotionAnimation {
    enum class Kind { none, easeOut, spring };

    Kind kind = Kind::none;
    double duration = 0;         // easeOut
    double response = 0;         // spring
    double dampingFraction = 0;  // spring

    static constexpr MotionAnimation none() { return {}; }
    static constexpr MotionAnimation easeOut(double duration) { return {Kind::easeOut, duration, 0, 0}; }
    static constexpr MotionAnimation spring(double response, double dampingFraction) {
        return {Kind::spring, 0, response, dampingFraction};
    }

    bool isNone() const { return kind == Kind::none; }

    friend constexpr bool operator==(const MotionAnimation&, const MotionAnimation&) = default;
};

}  // namespace quarn
