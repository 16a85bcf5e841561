// Candidate and match masks: one bit per position of a block, as wide as a
// general register, and their lowest and highest set bit.
#pragma once

#include <bit>
#include <cstdint>

// Candidate positions of a vector kernel, one bit each, as wide as a general
// register: 64 positions on x86_64, 32 on i686.
using CandidateMask = std::uintptr_t;
inline constexpr std::uint32_t kCandidateBlock = sizeof(CandidateMask) * 8;

// The lowest and the highest set bit of a mask that is not 0. (The kernels
// keep their own copies, compiled for their instruction set.)
constexpr std::uint32_t LowestBit(CandidateMask mask) {
  return static_cast<std::uint32_t>(std::countr_zero(mask));
}
constexpr std::uint32_t HighestBit(CandidateMask mask) {
  return kCandidateBlock - 1 - static_cast<std::uint32_t>(std::countl_zero(mask));
}
