#pragma once
// A test-only operator registered under a type that has no kernel in the
// runtime: output 0 = the sum of its float inputs + 1 (element by element,
// input 0's shape). frameworkType picks a failure: 1 Execute fails with 7,
// 2 InferShape fails, 3 computes in NC4HW4 through the layout steps, 4 waits
// in Execute until ReleaseBlockedOps, 5 InferShape fails above 8 elements.

#include <string>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict::test {

constexpr OpT kTestOpType = OpT_Neg;

// Registers the operator (idempotent).
void RegisterTestOp();

// Mode 4 operators signal that they are inside Execute and wait for this.
void WaitUntilBlockedOpRuns();
void ReleaseBlockedOps();
void ResetBlockedOps();

// Names of the test operators in the order they ran (cleared by the caller).
std::vector<std::string>& TestOpRunLog();

}  // namespace tessaloom::predict::test
