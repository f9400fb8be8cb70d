#pragma once

#include "design/HapticPerformer.hpp"

#include <memory>

namespace quarn {

// The design system's haptic feedback. Only `snap` is felt (the alignment pattern);
// the other kinds produce nothing. Haptics do not consult the motion policy.
class VeruHaptics {
public:
    enum class Kind { tap, selection, success, warning, snap };

    static void play(Kind kind);

    // The performer used by play(); a no-op one unless replaced (tests record).
    static HapticPerformer& performer();
    static void setPerformer(std::shared_ptr<HapticPerformer> performer);
};

}  // namespace quarn
