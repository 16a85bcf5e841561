// The Shift_JIS text engine: byte rules, pattern classification, the
// prepared searches with the kernel dispatch behind them, and accepted-match
// scanning. It knows bytes and nothing of the host.
#pragma once

#include "sjis/byte_rules.h"       // IWYU pragma: export
#include "sjis/char_boundary.h"    // IWYU pragma: export
#include "sjis/match_cursor.h"     // IWYU pragma: export
#include "sjis/pattern_class.h"    // IWYU pragma: export
#include "sjis/prepared_search.h"  // IWYU pragma: export
#include "sjis/scan_dispatch.h"    // IWYU pragma: export
#include "sjis/skip_table.h"       // IWYU pragma: export
