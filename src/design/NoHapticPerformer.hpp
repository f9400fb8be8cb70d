#pragma once

#include "design/HapticPerformer.hpp"

namespace quarn {

// Desktop Linux has no haptic trackpad API: feedback is silently dropped.
class NoHapticPerformer : public HapticPerformer {
public:
    void performAlignment() override {}
};

}  // namespace quarn
