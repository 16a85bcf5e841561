// The functions of one kernel family, shared by the dispatch and the kernel
// files; nothing outside sjis/ sees them.
#pragma once

#include <cstdint>

#include "sjis/scan_kernels.h"

struct ScanKernelTable {
  ScanKernel kernel;
  std::uint32_t (*find)(const PreparedSearch* search, const std::uint8_t* range, std::uint32_t n);
  std::uint32_t (*countByte)(const std::uint8_t* range, std::uint32_t n, std::uint8_t byte);
};

// Defined in scan_kernels_sse2.cpp and scan_kernels_avx2.cpp.
extern const ScanKernelTable kSse2ScanKernels;
extern const ScanKernelTable kAvx2ScanKernels;
