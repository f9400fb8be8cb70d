/*
 * Keeps a stack of transactions: withAnimation pushes one, runs the callback and pops it, so code
 * called meanwhile reads the innermost from the top.
 */
#include "design/AnimationTransaction.hpp"

#include "design/MotionPolicy.hpp"

#include <vector>

namespace quarn {

namespace {

std::vector<AnimationTransaction>& stack() {
    static std::vector<AnimationTransaction> transactions;
    return transactions;
}

void runInside(AnimationTransaction transaction, const std::function<void()>& fn) {
    stack().push_back(transaction);
    struct Pop {
        // Pops even when fn throws, so no transaction outlasts its call.
        ~Pop() { stack().pop_back(); }
    } pop;
    fn();
}

}  // namespace

// The pointer goes into the vector's storage: a nested withAnimation may move it, so don't keep
// it.
const AnimationTransaction* AnimationTransaction::current() { return stack().empty() ? nullptr : &stack().back(); }

MotionAnimation AnimationTransaction::currentAnimation() {
    const AnimationTransaction* t = current();
    return t ? t->animation : MotionAnimation::none();
}

void withAnimation(MotionToken token, const std::function<void()>& fn) {
    runInside({token, MotionPolicy::current().resolve(token)}, fn);
}

void withAnimation(MotionAnimation animation, const std::function<void()>& fn) {
    runInside({std::nullopt, animation}, fn);
}

}  // namespace quarn
