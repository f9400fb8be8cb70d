#include "support/SkipIsFailure.hpp"

namespace quarn::test {

void SkipIsFailure::OnTestEnd(const ::testing::TestInfo& test) {
    // Still inside the test here: the failure is the test's own.
    const ::testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped()) {
            ADD_FAILURE_AT(part.file_name() ? part.file_name() : "", part.line_number())
                << "skipped, and a skipped test fails: " << part.message();
        }
    }
}

}  // namespace quarn::test
