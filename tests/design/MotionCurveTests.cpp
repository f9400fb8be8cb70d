/*
 * Checks the motion maths at three levels: the bare ease-out curve, the closed-form spring, and
 * the animated value that runs on either. Times are plain seconds passed in by each test, so
 * nothing waits on a real clock. Slopes and velocities are compared with numeric derivatives, and
 * the retargeting tests change the target mid-flight to see what carries over.
 */
#include "design/AnimatedValue.hpp"
#include "design/EaseOutCurve.hpp"
#include "design/MotionPolicy.hpp"
#include "design/SpringMotion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quarn;

TEST(EaseOutCurve, RunsFromZeroToOneMonotonically) {
    EXPECT_EQ(EaseOutCurve::value(0), 0);
    EXPECT_EQ(EaseOutCurve::value(1), 1);
    EXPECT_EQ(EaseOutCurve::value(-0.5), 0);
    EXPECT_EQ(EaseOutCurve::value(1.5), 1);
    double previous = 0;
    for (int i = 1; i <= 1000; ++i) {
        const double v = EaseOutCurve::value(i / 1000.0);
        ASSERT_GE(v, previous) << i;
        previous = v;
    }
    // Ease-out: ahead of linear in the middle, fast at the start, flat at the end.
    EXPECT_GT(EaseOutCurve::value(0.5), 0.6);
    EXPECT_NEAR(EaseOutCurve::slope(0), 1 / 0.58, 1e-6);
    EXPECT_NEAR(EaseOutCurve::slope(1), 0, 1e-6);
    // The slope agrees with the values.
    for (double t : {0.1, 0.3, 0.6, 0.9}) {
        // Central difference: the two samples lie 2e-6 apart, hence the divisor. The sampled times
        // stay clear of 0 and 1, where the value is clamped and one side would be flat.
        const double numeric = (EaseOutCurve::value(t + 1e-6) - EaseOutCurve::value(t - 1e-6)) / 2e-6;
        EXPECT_NEAR(EaseOutCurve::slope(t), numeric, 1e-4) << t;
    }
}

TEST(SpringMotion, ParametersFollowResponseAndDamping) {
    const SpringMotion spring{0.3, 0.9};
    // With a response of 0.3 s, w is about 20.94, so stiffness comes to about 438.6 and damping to
    // about 37.7.
    const double w = 2 * std::numbers::pi / 0.3;
    EXPECT_NEAR(spring.stiffness(), w * w, 1e-9);
    EXPECT_NEAR(spring.damping(), 2 * 0.9 * w, 1e-9);
    EXPECT_EQ(spring.displacement(1, 0, 0), 1);
    EXPECT_EQ(spring.velocity(1, 0.5, 0), 0.5);
}

TEST(SpringMotion, VelocityIsTheDerivativeOfDisplacement) {
    // Ratios below, at and above 1 are covered because a damped spring has a different closed form
    // in each of the three cases.
    for (double damping : {0.5, 0.86, 1.0, 1.4}) {
        const SpringMotion spring{0.4, damping};
        for (double t : {0.01, 0.1, 0.25}) {
            const double numeric =
                (spring.displacement(1, 3, t + 1e-7) - spring.displacement(1, 3, t - 1e-7)) / 2e-7;
            EXPECT_NEAR(spring.velocity(1, 3, t), numeric, 1e-4) << damping << " " << t;
        }
    }
}

TEST(AnimatedValue, EaseReachesItsTargetAtTheDuration) {
    AnimatedValue<2> v({0, 10});
    v.animateTo({100, 20}, MotionAnimation::easeOut(0.16), 5.0);
    EXPECT_EQ(v.valueAt(5.0)[0], 0);
    EXPECT_FALSE(v.isSettled(5.1));
    // Half of the 0.16 s has passed; ease-out is ahead of linear there, so the value is beyond 50
    // but short of 100.
    const auto mid = v.valueAt(5.08);
    EXPECT_GT(mid[0], 50);
    EXPECT_LT(mid[0], 100);
    EXPECT_TRUE(v.isSettled(5.16));
    EXPECT_EQ(v.valueAt(5.16), (AnimatedValue<2>::Vector{100, 20}));
}

TEST(AnimatedValue, NoAnimationJumps) {
    AnimatedValue<1> v({0});
    v.animateTo({1}, MotionAnimation::none(), 0);
    EXPECT_TRUE(v.isSettled(0));
    EXPECT_EQ(v.valueAt(0)[0], 1);
}

TEST(AnimatedValue, EverySpringTokenSettlesOnItsTarget) {
    for (MotionToken token : allMotionTokens) {
        const MotionAnimation animation = MotionPolicy{}.resolve(token);
        AnimatedValue<1> v({0});
        v.animateTo({1}, animation, 0);
        // Steps in 60 Hz frames. The cap at 5 s ends the loop for a motion that never settles,
        // which then fails the 2 s limit below.
        double t = 0;
        while (!v.isSettled(t) && t < 5) t += 1.0 / 60;
        EXPECT_LT(t, 2.0) << rawValue(token);
        EXPECT_NEAR(v.valueAt(t)[0], 1, 1e-3) << rawValue(token);
        // An underdamped spring overshoots a little, never wildly.
        double peak = 0;
        for (double s = 0; s < 2; s += 0.005) peak = std::max(peak, v.valueAt(s)[0]);
        EXPECT_LT(peak, 1.2) << rawValue(token);
    }
}

TEST(AnimatedValue, RetargetingASpringKeepsValueAndVelocity) {
    const MotionAnimation spring = MotionAnimation::spring(0.36, 0.74);
    AnimatedValue<1> v({0});
    v.animateTo({100}, spring, 0);
    const double t = 0.05;
    const double before = v.valueAt(t)[0];
    const double speed = v.velocityAt(t)[0];
    // The reversal proves something only while the value is moving; at zero speed a lost velocity
    // would go unnoticed.
    ASSERT_GT(speed, 0);

    v.animateTo({-50}, spring, t);  // reverse the target mid-flight
    EXPECT_NEAR(v.valueAt(t)[0], before, 1e-9);
    EXPECT_NEAR(v.velocityAt(t)[0], speed, 1e-9);
    // Momentum carries it on a little further before it turns round.
    EXPECT_GT(v.valueAt(t + 0.01)[0], before);
    double t2 = t;
    while (!v.isSettled(t2) && t2 < 5) t2 += 1.0 / 60;
    EXPECT_NEAR(v.valueAt(t2)[0], -50, 0.2);
}

TEST(AnimatedValue, RetargetingAnEaseStartsFromTheCurrentValue) {
    AnimatedValue<1> v({0});
    v.animateTo({1}, MotionAnimation::easeOut(0.2), 0);
    const double before = v.valueAt(0.1)[0];
    v.animateTo({0}, MotionAnimation::easeOut(0.2), 0.1);
    // Only the value has to be continuous for an ease; unlike the spring case, the velocity is not
    // compared.
    EXPECT_NEAR(v.valueAt(0.1)[0], before, 1e-12);
    EXPECT_EQ(v.valueAt(0.3)[0], 0);
}
