/*
 * Maps motion tokens to animations through one constant table, and lets a policy shorten or
 * replace the result. Durations and timings read the same rows, so row is the one place for a
 * token's own numbers. currentPolicy is plain process-wide state without a lock.
 */
#include "design/MotionPolicy.hpp"

#include <algorithm>

namespace quarn {

namespace {

struct TokenRow {
    double duration;
    double response;         // 0 for ease-out rows
    double dampingFraction;  // 0 for ease-out rows
};

constexpr TokenRow row(MotionToken token) {
    switch (token) {
        case MotionToken::instant: return {0.08, 0, 0};
        case MotionToken::quick: return {0.16, 0, 0};
        case MotionToken::standard: return {0.26, 0.30, 0.90};
        case MotionToken::expressive: return {0.42, 0.42, 0.80};
        case MotionToken::cinematic: return {0.62, 0.60, 0.86};
        case MotionToken::spring: return {0.36, 0.36, 0.74};
        case MotionToken::interactive: return {0.20, 0.22, 0.86};
    }
    // Reached only by a value outside the enum; its zero response makes it an ease-out of no
    // length.
    return {0, 0, 0};
}

MotionPolicy currentPolicy;

}  // namespace

double motionTokenDuration(MotionToken token) { return row(token).duration; }

MotionAnimation motionTokenTiming(MotionToken token) {
    const TokenRow r = row(token);
    if (r.response == 0) return MotionAnimation::easeOut(r.duration);
    return MotionAnimation::spring(r.response, r.dampingFraction);
}

MotionAnimation MotionPolicy::resolve(MotionToken token) const {
    if (reduceMotion) {
        if (token == MotionToken::instant) return MotionAnimation::none();
        if (token == MotionToken::interactive) return MotionAnimation::easeOut(0.01);
        // The minimum only ever shortens: standard drops from 0.26 to 0.16 and quick stays at
        // 0.16.
        return MotionAnimation::easeOut(std::min(0.16, motionTokenDuration(token)));
    }
    // Reduced motion has returned already, so it outranks low power.
    if (lowPower && (token == MotionToken::expressive || token == MotionToken::cinematic)) {
        return MotionAnimation::easeOut(0.24);
    }
    return motionTokenTiming(token);
}

const MotionPolicy& MotionPolicy::current() { return currentPolicy; }

void MotionPolicy::setCurrent(MotionPolicy policy) {
    policy.isBackground = false;
    currentPolicy = policy;
}

}  // namespace quarn
