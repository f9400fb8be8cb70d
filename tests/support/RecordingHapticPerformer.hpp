#pragma once

#include "design/HapticPerformer.hpp"

namespace quarn::test {

// Counts the feedback it is asked to play.
class RecordingHapticPerformer : public HapticPerformer {
public:
    void performAlignment() override { ++alignments; }
    int alignments = 0;
};

}  // namespace quarn::test
