// The main() of the headless and end-to-end test binaries.
#include "support/SkipIsFailure.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new quarn::test::SkipIsFailure);
    return RUN_ALL_TESTS();
}
