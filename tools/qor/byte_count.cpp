// Counting a byte value; see byte_count.h.
#include "tools/qor/byte_count.h"

#include <algorithm>
#include <cstring>

namespace qor {
namespace {

// The number of times byte occurs, a vector of bytes at a time (in the
// machine's vector registers where it has them; the compiler splits the
// lanes where it has not), each lane counting up to 255 before the lanes
// are added up.
typedef unsigned char Lanes16 __attribute__((vector_size(16)));
typedef unsigned char Lanes32 __attribute__((vector_size(32)));

template <typename Lanes>
std::uint64_t CountByteInLanes(const char* bytes, std::size_t length, char byte) {
  const Lanes wanted = Lanes{} + static_cast<unsigned char>(byte);
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (length - i >= sizeof(Lanes)) {
    Lanes sums{};
    const std::size_t blocks = std::min<std::size_t>((length - i) / sizeof(Lanes), 255);
    for (std::size_t k = 0; k < blocks; ++k, i += sizeof(Lanes)) {
      Lanes piece;
      std::memcpy(&piece, bytes + i, sizeof piece);
      sums -= reinterpret_cast<Lanes>(piece == wanted);
    }
    for (std::size_t lane = 0; lane < sizeof(Lanes); ++lane) count += sums[lane];
  }
  for (; i < length; ++i) count += bytes[i] == byte ? 1 : 0;
  return count;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) std::uint64_t CountByteAvx2(const char* bytes, std::size_t length,
                                                            char byte) {
  return CountByteInLanes<Lanes32>(bytes, length, byte);
}
#endif

}  // namespace

std::uint64_t CountByteInSixteens(const char* bytes, std::size_t length, char byte) {
  return CountByteInLanes<Lanes16>(bytes, length, byte);
}

std::uint64_t CountByte(const char* bytes, std::size_t length, char byte) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return CountByteAvx2(bytes, length, byte);
#endif
  return CountByteInLanes<Lanes16>(bytes, length, byte);
}

}  // namespace qor
