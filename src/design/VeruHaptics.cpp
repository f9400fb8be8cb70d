/*
 * Routes feedback requests to one process-wide performer, which starts as a no-op and can be
 * replaced; only snap reaches it.
 */
#include "design/VeruHaptics.hpp"

#include "design/NoHapticPerformer.hpp"

namespace quarn {

namespace {

// The function-local static is built on first use, so a performer exists however early play() is
// called.
std::shared_ptr<HapticPerformer>& performerSlot() {
    static std::shared_ptr<HapticPerformer> slot = std::make_shared<NoHapticPerformer>();
    return slot;
}

}  // namespace

void VeruHaptics::play(Kind kind) {
    if (kind == Kind::snap) performer().performAlignment();
}

HapticPerformer& VeruHaptics::performer() { return *performerSlot(); }

void VeruHaptics::setPerformer(std::shared_ptr<HapticPerformer> performer) {
    // Null puts a no-op back, so the slot is never empty and performer() can dereference it
    // unchecked.
    performerSlot() = performer ? std::move(performer) : std::make_shared<NoHapticPerformer>();
}

}  // namespace quarn
