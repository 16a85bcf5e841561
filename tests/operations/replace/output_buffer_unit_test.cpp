// The output buffer on its own: the chunks tried and the record obtained,
// growth and its failures, and the sizes near 4 GiB that must fail rather
// than wrap. Requests are watched, and refused by rule, through the seam
// linked into this executable, so a huge size is logged but never obtained.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/allocation_watch.h"
#include "operations/output_buffer.h"
#include "tests/support/heap_watch.h"

namespace {

constexpr std::uint32_t kMax = UINT32_MAX;

std::vector<std::uint64_t> Requests(const std::vector<host::AllocationEvent>& log) {
  std::vector<std::uint64_t> sizes;
  for (const host::AllocationEvent& event : log) {
    if (event.kind != host::AllocationKind::Free) sizes.push_back(event.size);
  }
  return sizes;
}

host::FailureRule FailAll() {
  return {true, 0, 0, SIZE_MAX};
}

struct ObtainFailureCase {
  const char* name;
  std::uint32_t srcLen;
  std::uint32_t oldLen;
  std::uint32_t newLen;
  bool firstOnly;
  std::vector<std::uint64_t> requests;  // every one refused
};

const ObtainFailureCase kObtainFailureCases[] = {
    // the chunks tried, srcLen 3: each request is 3 + chunk + 1
    {"d 1", 3, 1, 2, false, {1028, 516, 260, 132, 68, 36, 20, 12, 8, 6, 5}},
    {"d 2", 3, 1, 3, false, {1028, 516, 260, 132, 68, 36, 20, 12, 8, 6}},
    {"d 3", 3, 1, 4, false, {1027, 514, 259, 130, 67, 34, 19, 10, 7}},
    {"d 100", 3, 1, 101, false, {1004, 504, 204, 104}},
    {"d 341", 3, 1, 342, false, {1027, 345}},
    {"d 512", 3, 1, 513, false, {1028, 516}},
    {"d 513: d only", 3, 1, 514, false, {517}},
    {"d 1199: d only", 7, 1, 1200, false, {1207}},
    {"first only, d 1", 3, 1, 2, true, {5}},
    {"first only, d 100", 3, 1, 101, true, {104}},
    {"no growth", 3, 1, 1, false, {4}},
    {"no growth, empty new", 3, 2, 0, false, {4}},
    // NOTE: near 4 GiB a request whose size does not fit in 32 bits is no
    // request at all; halving goes on with the chunks that fit.
    {"near 4 GiB: only chunks up to 99 fit",
     kMax - 100,
     1,
     2,
     false,
     {kMax - 35, kMax - 67, kMax - 83, kMax - 91, kMax - 95, kMax - 97, kMax - 98}},
    {"near 4 GiB: the last size that fits is asked for", kMax - 2, 1, 2, false, {kMax}},
    {"near 4 GiB: not even a chunk of d fits", kMax - 1, 1, 2, false, {}},
    {"4 GiB growth unit does not fit", 1, 1, kMax, false, {}},
    {"4 GiB growth unit, just fits", 1, 1, kMax - 1, false, {kMax}},
    {"no growth, srcLen + 1 does not fit", kMax, 1, 1, false, {}},
    {"no growth, srcLen + 1 just fits", kMax - 1, 1, 0, false, {kMax}},
};

TEST(OutputBufferObtain, ChunksTriedBeforeGivingUp) {
  for (const ObtainFailureCase& row : kObtainFailureCases) {
    SCOPED_TRACE(row.name);
    OutputBuffer output;
    bool obtained = true;
    const auto log = Watched(FailAll(), [&] {
      obtained = ObtainOutputBuffer(&output, row.srcLen, row.oldLen, row.newLen, row.firstOnly);
    });
    EXPECT_FALSE(obtained);
    EXPECT_EQ(output.address, nullptr);
    EXPECT_EQ(Requests(log), row.requests);
  }
}

struct ObtainCase {
  const char* name;
  std::uint32_t srcLen;
  std::uint32_t oldLen;
  std::uint32_t newLen;
  bool firstOnly;
  std::size_t largestGranted;  // requests above this are refused
  std::uint32_t capacity;
  std::uint32_t chunk;
  std::uint32_t batchLimit;
};

const ObtainCase kObtainCases[] = {
    {"srcLen 5, d 1", 5, 1, 2, false, SIZE_MAX, 1030, 1024, 1024},
    {"up to 68 bytes granted: chunk 64", 3, 1, 2, false, 68, 68, 64, 64},
    {"d 3, second chunk granted", 1, 1, 4, false, 512, 512, 510, 170},
    {"d 341", 1, 1, 342, false, SIZE_MAX, 1025, 1023, 3},
    {"d 512", 1, 1, 513, false, SIZE_MAX, 1026, 1024, 2},
    {"d 1199", 7, 1, 1200, false, SIZE_MAX, 1207, 1199, 1},
    {"srcLen 6, d 1, first only", 6, 1, 2, true, SIZE_MAX, 8, 1, 1},
    {"equal lengths", 9, 2, 2, false, SIZE_MAX, 10, 0, kUnlimitedBatch},
    {"empty new", 9, 2, 0, false, SIZE_MAX, 10, 0, kUnlimitedBatch},
    {"no growth, first only", 9, 2, 1, true, SIZE_MAX, 10, 0, 1},
};

TEST(OutputBufferObtain, CapacityChunkAndBatchLimit) {
  for (const ObtainCase& row : kObtainCases) {
    SCOPED_TRACE(row.name);
    OutputBuffer output;
    bool obtained = false;
    OutputBuffer seen = {};
    Watched({false, 0, 0, row.largestGranted}, [&] {
      obtained = ObtainOutputBuffer(&output, row.srcLen, row.oldLen, row.newLen, row.firstOnly);
      seen = output;
      ReleaseOutputBuffer(&output);
    });
    ASSERT_TRUE(obtained);
    EXPECT_NE(seen.address, nullptr);
    EXPECT_EQ(seen.capacity, row.capacity);
    EXPECT_EQ(seen.chunk, row.chunk);
    EXPECT_EQ(seen.batchLimit, row.batchLimit);
    EXPECT_EQ(seen.writeOffset, 0u);
    EXPECT_EQ(output.address, nullptr);
  }
}

TEST(OutputBufferGrowth, AppendsSurviveEachEnlargement) {
  // srcLen 7, d 1199: 1207 bytes, then 2406, 3605 and 4804. Everything the
  // test needs is made outside the watch, whose log is the buffer's alone.
  std::vector<std::uint32_t> capacities(4);
  const std::string piece(1200, 'n');
  std::string written(3 * 1201, '?');
  const auto log = Watched({}, [&] {
    OutputBuffer output;
    ASSERT_TRUE(ObtainOutputBuffer(&output, 7, 1, 1200, false));
    capacities[0] = output.capacity;
    for (std::size_t batch = 0; batch < 3; ++batch) {
      AppendToOutputBuffer(&output, reinterpret_cast<const std::uint8_t*>("ab"), 1);
      AppendToOutputBuffer(&output, reinterpret_cast<const std::uint8_t*>(piece.data()), 1200);
      AppendToOutputBuffer(&output, reinterpret_cast<const std::uint8_t*>(piece.data()), 0);
      ASSERT_TRUE(EnlargeOutputBuffer(&output));
      capacities[batch + 1] = output.capacity;
    }
    ASSERT_EQ(output.writeOffset, written.size());
    std::memcpy(written.data(), output.address, written.size());
    ReleaseOutputBuffer(&output);
  });
  EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1207, 2406, 3605, 4804}));
  EXPECT_EQ(written, "a" + std::string(1200, 'n') + "a" + std::string(1200, 'n') + "a" +
                         std::string(1200, 'n'));
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(log[i].kind, host::AllocationKind::Realloc);
    EXPECT_EQ(log[i].block, log[i - 1].result);
  }
}

TEST(OutputBufferGrowth, FailedEnlargeReleasesTheBufferOnce) {
  bool enlarged = true;
  const auto log = Watched({false, 2, 0, SIZE_MAX}, [&] {
    OutputBuffer output;
    ASSERT_TRUE(ObtainOutputBuffer(&output, 1025, 1, 2, false));
    enlarged = EnlargeOutputBuffer(&output);
    EXPECT_EQ(output.address, nullptr);
    ReleaseOutputBuffer(&output);  // nothing left to release
  });
  EXPECT_FALSE(enlarged);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].kind, host::AllocationKind::Realloc);
  EXPECT_EQ(log[1].size, 3074u);
  EXPECT_EQ(log[2].kind, host::AllocationKind::Free);
  EXPECT_EQ(log[2].block, log[0].result);
}

// A buffer that has grown close to 4 GiB, made by hand around a small block:
// the next capacity either fits in 32 bits and is asked for, or is refused
// without a request. NOTE: a wrapped capacity would shrink the buffer.
struct NearLimitCase {
  const char* name;
  std::uint32_t capacity;
  std::uint32_t chunk;
  std::vector<std::uint64_t> requests;
};

const NearLimitCase kNearLimitCases[] = {
    {"capacity + chunk just fits", kMax - 1024, 1024, {kMax}},
    {"capacity + chunk would wrap", kMax - 1023, 1024, {}},
    {"chunk near 4 GiB would wrap", 4000, kMax - 3000, {}},
};

TEST(OutputBufferGrowth, CapacityBeyondFourGibIsAFailedEnlarge) {
  for (const NearLimitCase& row : kNearLimitCases) {
    SCOPED_TRACE(row.name);
    bool enlarged = true;
    void* block = nullptr;
    // Requests above 1 MiB are refused, so the one that fits is logged but
    // never reaches the heap.
    const auto log = Watched({false, 0, 0, 1u << 20}, [&] {
      OutputBuffer output;
      ASSERT_TRUE(ObtainOutputBuffer(&output, 15, 1, 1, false));
      block = output.address;
      output.capacity = row.capacity;
      output.chunk = row.chunk;
      enlarged = EnlargeOutputBuffer(&output);
      EXPECT_EQ(output.address, nullptr);
    });
    EXPECT_FALSE(enlarged);
    std::vector<std::uint64_t> expected = {16};
    expected.insert(expected.end(), row.requests.begin(), row.requests.end());
    EXPECT_EQ(Requests(log), expected);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, host::AllocationKind::Free);
    EXPECT_EQ(log.back().block, block);
  }
}

}  // namespace
