// Whether this build runs under AddressSanitizer (clang's and gcc's own
// signs of it), and its poisoning interface where it does: the host's
// buffers and heap blocks mark the bytes past what was asked for.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_HOST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QOR_HOST_UNDER_ASAN)
#define QOR_HOST_UNDER_ASAN 1
#endif
#if defined(QOR_HOST_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#endif
