// The engine's own figures, beside the jobs through the library file: each
// kernel and the scalar twin driven directly on the same bytes, the vector
// byte counts that bound them, the long-pattern worst case, and short lines
// one call each.
#pragma once

namespace bench {

void RegisterEngineBenchmarks();

}  // namespace bench
