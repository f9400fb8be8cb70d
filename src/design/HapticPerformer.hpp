#pragma once

namespace quarn {

// The device that plays haptic feedback patterns.
class HapticPerformer {
public:
    virtual ~HapticPerformer() = default;
    // The "alignment" pattern, performed at once.
    virtual void performAlignment() = 0;
};

}  // namespace quarn
