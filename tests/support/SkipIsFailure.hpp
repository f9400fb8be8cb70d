#pragma once

#include <gtest/gtest.h>

namespace quarn::test {

// Turns a skipped test into a failed one. A skip passes in CTest, so a test
// that skips when its conditions do not hold would hide the regressions it is
// there to catch. Append it to the listeners after the result printer, which
// then reports the test as failed.
class SkipIsFailure : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override;
};

}  // namespace quarn::test
