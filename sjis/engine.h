// The Shift_JIS text engine: byte rules, pattern classification, the skip
// table searches and the vector kernels beside them, and accepted-match
// scanning. It knows bytes and nothing of the host.
#pragma once

#include "sjis/byte_rules.h"     // IWYU pragma: export
#include "sjis/char_boundary.h"  // IWYU pragma: export
#include "sjis/match_cursor.h"   // IWYU pragma: export
#include "sjis/pattern_class.h"  // IWYU pragma: export
#include "sjis/scan_kernels.h"   // IWYU pragma: export
#include "sjis/skip_table.h"     // IWYU pragma: export
