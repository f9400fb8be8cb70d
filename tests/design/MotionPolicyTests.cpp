/*
 * Pins down which animation each motion token becomes under a policy, how tokens are read from
 * text, and how a transaction makes its animation visible to the code running inside it. The
 * current policy is shared state that outlives a test, so tests that set it put the default back
 * before they end. Transactions need no such care: they last as long as the callback given to
 * withAnimation.
 */
#include "design/AnimationTransaction.hpp"
#include "design/MotionPolicy.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quarn;
using M = MotionAnimation;
using T = MotionToken;

namespace {

// The expected result for every token under each of the eight policies, written out
// as a table rather than recomputed from the rules.
struct Row {
    T token;
    M normal;     // no flag, or only isBackground
    M lowPower;   // lowPower alone
    M reduced;    // reduceMotion, with or without lowPower
};

// Low power changes only expressive and cinematic, from springs to a 0.24 s ease. Reduced motion
// leaves no spring at all.
const Row kRows[] = {
    {T::instant, M::easeOut(0.08), M::easeOut(0.08), M::none()},
    {T::quick, M::easeOut(0.16), M::easeOut(0.16), M::easeOut(0.16)},
    {T::standard, M::spring(0.30, 0.90), M::spring(0.30, 0.90), M::easeOut(0.16)},
    {T::expressive, M::spring(0.42, 0.80), M::easeOut(0.24), M::easeOut(0.16)},
    {T::cinematic, M::spring(0.60, 0.86), M::easeOut(0.24), M::easeOut(0.16)},
    {T::spring, M::spring(0.36, 0.74), M::spring(0.36, 0.74), M::easeOut(0.16)},
    {T::interactive, M::spring(0.22, 0.86), M::spring(0.22, 0.86), M::easeOut(0.01)},
};

}  // namespace

TEST(MotionPolicy, ResolvesEveryTokenUnderEveryPolicy) {
    // A token added to the list without a row here fails at once instead of going untested.
    ASSERT_EQ(std::size(kRows), allMotionTokens.size());
    for (int bits = 0; bits < 8; ++bits) {
        // One bit per flag, in the order reduce, low, background. For example bits = 6 is low
        // power in the background, where expressive must give the 0.24 s ease.
        const MotionPolicy policy{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        for (const Row& row : kRows) {
            // Reduced motion is asked first, so it wins when both flags are set; the background
            // flag has no say in the result.
            const M expected = policy.reduceMotion ? row.reduced : policy.lowPower ? row.lowPower : row.normal;
            EXPECT_EQ(policy.resolve(row.token), expected)
                << rawValue(row.token) << " reduce=" << policy.reduceMotion << " low=" << policy.lowPower
                << " background=" << policy.isBackground;
        }
    }
}

TEST(MotionPolicy, DecorativeMotionNeedsAllFlagsOff) {
    EXPECT_TRUE(MotionPolicy{}.allowsDecorativeMotion());
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_FALSE((MotionPolicy{true, false, false}.allowsDecorativeMotion()));
    EXPECT_FALSE((MotionPolicy{false, true, false}.allowsDecorativeMotion()));
    EXPECT_FALSE((MotionPolicy{false, false, true}.allowsDecorativeMotion()));
}

TEST(MotionPolicy, CurrentNeverCarriesBackground) {
    MotionPolicy::setCurrent({true, true, true});
    EXPECT_EQ(MotionPolicy::current(), (MotionPolicy{true, true, false}));
    MotionPolicy::setCurrent({});
    EXPECT_EQ(MotionPolicy::current(), MotionPolicy{});
}

TEST(MotionToken, ParsesOnlyExactRawTexts) {
    for (T token : allMotionTokens) EXPECT_EQ(motionTokenFromRaw(rawValue(token)), token);
    EXPECT_EQ(motionTokenFromRaw("cinematic"), T::cinematic);
    for (const char* bad : {"Cinematic", "", "INSTANT", " quick", "quick ", "springy"}) {
        EXPECT_EQ(motionTokenFromRaw(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(MotionToken, CasesListInDeclarationOrder) {
    std::string joined;
    for (T token : allMotionTokens) joined += std::string(rawValue(token)) + " ";
    EXPECT_EQ(joined, "instant quick standard expressive cinematic spring interactive ");
}

TEST(AnimationTransaction, CarriesTokenResolvedAgainstCurrentPolicy) {
    EXPECT_EQ(AnimationTransaction::current(), nullptr);
    EXPECT_EQ(AnimationTransaction::currentAnimation(), M::none());

    MotionPolicy::setCurrent({false, true, false});
    std::optional<AnimationTransaction> seen;
    // Copied inside the callback, since current() is null again once withAnimation returns.
    withAnimation(T::expressive, [&] { seen = *AnimationTransaction::current(); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->token, T::expressive);
    // The low-power ease rather than the 0.42 s spring shows that the policy set above was
    // applied.
    EXPECT_EQ(seen->animation, M::easeOut(0.24));
    MotionPolicy::setCurrent({});
    EXPECT_EQ(AnimationTransaction::current(), nullptr);
}

TEST(AnimationTransaction, InnermostWinsAndUnwindsOnException) {
    std::vector<M> seen;
    withAnimation(T::quick, [&] {
        // The inner scope hides the outer one only while it runs, so the first entry is none and
        // the second is quick's ease again.
        withAnimation(M::none(), [&] { seen.push_back(AnimationTransaction::currentAnimation()); });
        seen.push_back(AnimationTransaction::currentAnimation());
    });
    EXPECT_EQ(seen, (std::vector<M>{M::none(), M::easeOut(0.16)}));

    EXPECT_THROW(withAnimation(T::standard, [] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(AnimationTransaction::current(), nullptr);
}
