// Replacement against the reference model on seeded random Shift_JIS-like
// text: the result is the source cut at the model's accepted matches with the
// new text between the pieces (qor_Replace: at the first match only), for new
// texts shorter, equal, longer by one and longer by more than a batch, and on
// sources with enough matches for many batches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "operations/output_memory_pages.h"
#include "reference/random_text.h"
#include "reference/reference_model.h"
#include "tests/support/host_fixture.h"

namespace {

// An old text: cut from the source, or fresh random bytes; its letters'
// case flipped now and then, so that only folding finds it.
std::string RandomOld(model::Rng& random, const std::string& source) {
  std::string old;
  if (random.Below(4) != 0) {
    const std::uint32_t length = 1 + random.Below(4);
    const std::uint32_t at = random.Below(static_cast<std::uint32_t>(source.size()));
    old = source.substr(at, length);
  } else {
    old = model::RandomSjisText(random, 1 + random.Below(3));
  }
  if (random.Below(3) == 0) {
    for (char& c : old) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
    }
  }
  return old;
}

// A new text that shortens, keeps, or lengthens each replacement.
std::string RandomNew(model::Rng& random, const std::string& old) {
  switch (random.Below(6)) {
    case 0:
      return "";
    case 1:
      return old.substr(0, old.size() - 1);
    case 2:
      return std::string(old.size(), '=');
    case 3:
      return old + "+";
    case 4:
      return std::string(old.size() + 1025 + random.Below(200), 'L');
    default:
      return model::RandomSjisText(random, random.Below(8));
  }
}

// Source text with the old text spliced in now and then, after any byte, so
// that some copies begin on a second byte and must be rejected.
std::string SourceWithOld(model::Rng& random, const std::string& old, std::size_t pieces,
                          std::uint32_t oldOneIn) {
  std::string source;
  for (std::size_t i = 0; i < pieces; ++i) {
    source +=
        random.Below(oldOneIn) == 0 ? old : model::RandomSjisText(random, 1 + random.Below(3));
  }
  return source;
}

// Runs both methods on one case, checks them against the model and gives
// the record of the qor_ReplaceAll call and the model's match count.
struct Outcome {
  host::CallRecord replaceAll;
  std::size_t matches;
};

Outcome CheckCase(const std::string& source, const std::string& old, const std::string& newText,
                  std::int16_t checkType) {
  const std::int16_t mode = model::Mode(old, checkType);
  const std::vector<std::uint32_t> matches = model::AcceptedMatches(source, old, mode);
  std::vector<std::uint32_t> first;
  if (!matches.empty()) first.push_back(matches.front());
  SCOPED_TRACE("mode " + std::to_string(mode));

  host::StrCheckType(checkType);
  HostString* all =
      host::ReplaceAll(host::NewString(source), host::NewString(old), host::NewString(newText));
  Outcome outcome{host::LastCall(), matches.size()};
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_EQ(host::Bytes(all), model::Spliced(source, old.size(), matches, newText));
  if (host::AllocationSeam() != nullptr) {
    // Exact old texts without any raw occurrence are copied without a buffer.
    const bool precheckCopies = mode <= 1 && source.find(old) == std::string::npos;
    EXPECT_EQ(outcome.replaceAll.allocations.empty(), precheckCopies);
  }

  host::StrCheckType(checkType);
  HostString* one =
      host::Replace(host::NewString(source), host::NewString(old), host::NewString(newText));
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_EQ(host::Bytes(one), model::Spliced(source, old.size(), first, newText));
  return outcome;
}

using ReplacePropertyTest = HostTest;

TEST_F(ReplacePropertyTest, RandomTextAgreesWithTheModel) {
  for (std::uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    model::Rng random(seed);
    std::string source = model::RandomSjisText(random, 1 + random.Below(40));
    const std::string old = RandomOld(random, source);
    if (random.Below(2) == 0) source = SourceWithOld(random, old, 1 + random.Below(30), 3);
    const std::string newText = RandomNew(random, old);
    // Mostly full classification; now and then the first-byte test, for one
    // call (1) or lasting (2).
    const std::int16_t checkType = random.Below(6) == 0 ? std::int16_t(1 + random.Below(2)) : 0;
    CheckCase(source, old, newText, checkType);
    if (HasFailure()) break;
  }
  host::StrCheckType(0);
}

// The batch limit for a growth unit d, and so the number of enlargements that
// a count of matches takes: one after every full batch.
std::size_t BatchLimit(std::size_t d) {
  return d > 1024 ? 1 : 1024 / d;
}

TEST_F(ReplacePropertyTest, ManyBatchesAgreeWithTheModel) {
  struct Growth {
    std::size_t d;       // bytes each replacement adds
    std::size_t pieces;  // pieces of source text, half of them old texts
  };
  const Growth kGrowths[] = {{1, 6000}, {2, 3000}, {3, 2000}, {300, 400}, {1100, 150}};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    for (const Growth& growth : kGrowths) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", d " + std::to_string(growth.d));
      model::Rng random(seed);
      const std::string old = model::RandomSjisText(random, 1 + random.Below(3));
      const std::string source = SourceWithOld(random, old, growth.pieces, 2);
      const Outcome outcome = CheckCase(source, old, old + std::string(growth.d, 'L'), 0);
      // An output that grows into reserved pages shows its enlargements only
      // where the output memory's own requests are watched; its page calls
      // are fewer, since they commit ahead.
      const std::size_t batch = BatchLimit(growth.d);
      const std::size_t capacity =
          source.size() + (outcome.matches / batch + 1) * batch * growth.d + 1;
      const bool seen = host::OutputMemoryWatched() || capacity < kPageBlockMinimum;
      if (host::AllocationSeam() != nullptr && seen && outcome.matches != 0) {
        std::size_t resizes = 0;
        for (const host::AllocationEvent& event : outcome.replaceAll.allocations) {
          if (event.kind == host::AllocationKind::Realloc) ++resizes;
        }
        EXPECT_EQ(resizes, outcome.matches / batch) << outcome.matches << " matches";
      }
      if (HasFailure()) return;
    }
  }
}

// A one-byte exact old text (mode 0) is replaced by walking the vector
// kernel's block masks; the scalar twin takes the cursor. Every kernel gives
// the model's result and the same memory requests, across block edges, in
// the short tails and over many batches.
TEST_F(ReplacePropertyTest, OneByteOldTextsAgreeWithEveryKernel) {
  const std::string kOlds[] = {",", "\t", "0"};
  const std::size_t kLengths[] = {1, 15, 31, 32, 33, 63, 64, 65, 200, 3000, 6000};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    model::Rng random(seed);
    const std::string& old = kOlds[random.Below(3)];
    const std::size_t length = kLengths[random.Below(11)];
    std::string source;
    while (source.size() < length) {
      source += random.Below(3) == 0 ? old : model::RandomSjisText(random, 1);
    }
    source.resize(length);
    // Shorter, equal, and longer by one and by two bytes (batches of 1024
    // and 512 replacements).
    const std::string news[] = {"", "=", old + "+", old + "++"};
    for (const std::string& newText : news) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(length) +
                   " bytes, new text of " + std::to_string(newText.size()));
      std::vector<host::AllocationEvent> firstRequests;
      bool first = true;
      for (ScanKernel kernel : kScanKernels) {
        if (!testhost::SelectEngineKernel(kernel)) continue;
        SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)));
        const Outcome outcome = CheckCase(source, old, newText, 0);
        std::vector<host::AllocationEvent> requests;
        for (const host::AllocationEvent& event : outcome.replaceAll.allocations) {
          if (event.kind != host::AllocationKind::Free) requests.push_back(event);
        }
        if (first) {
          firstRequests = requests;
          first = false;
        } else {
          ASSERT_EQ(requests.size(), firstRequests.size());
          for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].kind, firstRequests[i].kind) << "request " << i;
            EXPECT_EQ(requests[i].size, firstRequests[i].size) << "request " << i;
          }
        }
        if (HasFailure()) return;
      }
    }
  }
  // The loop over the kernels, slowest first, has left the fastest selected.
}

}  // namespace
