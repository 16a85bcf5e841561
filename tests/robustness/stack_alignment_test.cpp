// A 32-bit Windows host may call a method with its stack aligned to 4 bytes
// only. The vector kernels realign their own frames; here qor_CountFields is
// called from a stack at each of the four alignments a 4-byte promise
// allows, on sources long enough for every kernel family, and must give the
// answer it gives from an aligned stack. (32-bit builds only: a 64-bit
// caller always aligns to 16.) With the library linked in, every kernel the
// CPU has is selected in turn; the library file keeps its own, the fastest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/substitute_host.h"
#include "reference/random_text.h"
#include "reference/reference_model.h"
#include "tests/support/host_fixture.h"

#if defined(__i386__)

// Calls fn(first, second), cdecl, with esp = 16k - 8 - offset at the call.
extern "C" std::int32_t CallWithStackOffset(void* fn, void* first, void* second,
                                            std::int32_t offset) __asm__("qor_call_with_offset");

__asm__(
    ".text\n"
    ".globl qor_call_with_offset\n"
    "qor_call_with_offset:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 20(%ebp), %ecx\n"
    "  andl $-16, %esp\n"
    "  subl %ecx, %esp\n"
    "  subl $8, %esp\n"
    "  movl 12(%ebp), %edx\n"
    "  movl %edx, 0(%esp)\n"
    "  movl 16(%ebp), %edx\n"
    "  movl %edx, 4(%esp)\n"
    "  call *%eax\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");

// Calls fn(first, second, third), cdecl, with esp = 16k - 12 - offset at the
// call.
extern "C" HostString* CallWithStackOffset3(void* fn, void* first, void* second, void* third,
                                            std::int32_t offset) __asm__("qor_call3_with_offset");

__asm__(
    ".text\n"
    ".globl qor_call3_with_offset\n"
    "qor_call3_with_offset:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 24(%ebp), %ecx\n"
    "  andl $-16, %esp\n"
    "  subl %ecx, %esp\n"
    "  subl $12, %esp\n"
    "  movl 12(%ebp), %edx\n"
    "  movl %edx, 0(%esp)\n"
    "  movl 16(%ebp), %edx\n"
    "  movl %edx, 4(%esp)\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %edx, 8(%esp)\n"
    "  call *%eax\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

class StackAlignmentTest : public HostTest {};

TEST_F(StackAlignmentTest, CountFieldsFromEveryStackAlignment) {
  const host::Registration* countFields = host::FindMethod("qor_CountFields");
  ASSERT_NE(countFields, nullptr);
  model::Rng random(11);
  const std::string text = model::RandomSjisText(random, 5000);
  // A byte count, boundary masks, the candidate scan, folding, verification.
  const std::string separators[] = {",", "|", "\x81\x41", "x", "a\x82\x61", "\x81"};
  HostString* source = S(text);
  for (const std::string& separatorBytes : separators) {
    HostString* separator = S(separatorBytes);
    const auto expected = static_cast<std::int32_t>(
        model::AcceptedMatches(text, separatorBytes, model::Mode(separatorBytes, 0)).size() + 1);
    for (ScanKernel kernel : kScanKernels) {
      if (!testhost::SelectEngineKernel(kernel)) continue;
      for (std::int32_t offset : {0, 4, 8, 12}) {
        EXPECT_EQ(CallWithStackOffset(countFields->function, source, separator, offset), expected)
            << testhost::ModeName() << ", kernel " << static_cast<int>(kernel) << ", separator of "
            << separatorBytes.size() << " bytes, offset " << offset;
      }
    }
  }
  // The loop over the kernels, slowest first, has left the fastest selected.
}

// The replacement's batch loop has an SSE2 build on 32 bits: a source long
// enough for many batches, with new texts that fit one move and that do not.
TEST_F(StackAlignmentTest, ReplaceAllFromEveryStackAlignment) {
  const host::Registration* replaceAll = host::FindMethod("qor_ReplaceAll");
  ASSERT_NE(replaceAll, nullptr);
  model::Rng random(12);
  const std::string text = model::RandomSjisText(random, 5000);
  struct Case {
    std::string old;
    std::string newText;
  };
  const Case cases[] = {
      {",", "%2C"}, {"\x81\x41", "\x81\x41\x81\x41"}, {"a", std::string(20, 'N')}};
  HostString* source = S(text);
  for (const Case& c : cases) {
    HostString* old = S(c.old);
    HostString* newText = S(c.newText);
    const std::string expected = model::Spliced(
        text, c.old.size(), model::AcceptedMatches(text, c.old, model::Mode(c.old, 0)), c.newText);
    for (ScanKernel kernel : kScanKernels) {
      if (!testhost::SelectEngineKernel(kernel)) continue;
      for (std::int32_t offset : {0, 4, 8, 12}) {
        HostString* result =
            CallWithStackOffset3(replaceAll->function, source, old, newText, offset);
        EXPECT_EQ(host::Bytes(result), expected)
            << testhost::ModeName() << ", kernel " << static_cast<int>(kernel) << ", old text of "
            << c.old.size() << " bytes, offset " << offset;
        host::FreeString(result);
      }
    }
  }
  // The loop over the kernels, slowest first, has left the fastest selected.
}

}  // namespace

#endif
