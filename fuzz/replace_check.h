// The check shared by the two replacement fuzz targets: one call of
// qor_ReplaceAll or qor_Replace against the model's matches and against the
// requests that the output buffer's sizing rules predict, refused ones
// included.
#pragma once

#include "fuzz/fuzz_harness.h"

namespace fuzz {

// Runs the method on the input (firstOnly: qor_Replace) and checks its
// result, status, output length, requests, holds and flags.
void CheckReplace(const Input& input, bool firstOnly);

}  // namespace fuzz
