#pragma once

namespace quarn::test {

// Whether this process was started by runCurrentTestInFreshProcess.
bool inFreshProcess();

// Runs the current test again, alone, in a new copy of this test program, and
// reports a gtest failure when it fails there. For tests about what a process
// has loaded or set up, when earlier tests of this process already did it.
void runCurrentTestInFreshProcess();

}  // namespace quarn::test
