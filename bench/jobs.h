// The jobs that the benchmarks time and that bench/compare gives every peer:
// one string method with its pattern, the answer a correct library gives
// (from the reference model, never from the library), and one call of the
// job through the plug-in. Answers are compared as bytes: a count in
// decimal, a field or a replaced copy as the bytes of the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/plugin_session.h"
#include "host/string_method.h"

namespace bench {

using Method = host::StringMethod;

struct Job {
  std::string name;     // "count/comma": in benchmark names and table rows
  Method method;        //
  std::string pattern;  // the separator or old string, Shift_JIS bytes
  std::string newText;  // ReplaceAll and Replace only
};

// Counting and the last field with a separator of each kind (‹,› mode 0,
// ‹|› mode 1, ‹、› two bytes, ‹x› folded, ‹Sサイズ› verified), replacing
// every ‹,› with three bytes and every ‹|› with two (lengthening), every ‹、›
// with one byte (shortening), and the first ‹,› only.
const std::vector<Job>& StringJobs();

// "CountFields", "NthField", "ReplaceAll" or "Replace".
const char* MethodName(Method method);

// The field number that a NthField job asks for: the last field's.
std::int32_t LastFieldNumber(const Job& job, std::string_view source);

// The answer of a correct library for the job on the source.
std::string ExpectedAnswer(const Job& job, std::string_view source);

// The host strings of one job on one source, made once and kept.
using JobArguments = host::StringArguments;
JobArguments MakeJobArguments(const Job& job, HostString* source);

// One call of the job; its result string, if any, is given back to the host
// at once. Gives the count, or the result's length.
std::int64_t CallJob(const StringMethods& methods, const Job& job, const JobArguments& arguments);

// One call that keeps the answer and the status the library left.
std::string AnswerOfJob(const StringMethods& methods, const Job& job, const JobArguments& arguments,
                        std::int32_t* status);

// Why an answer is wrong: "" when it equals the expected one, else the two
// counts, or the lengths and the first byte that differs with its offset.
std::string DescribeDifference(const Job& job, std::string_view answer, std::string_view expected);

// Whether the library folds the job's letters (its pattern's mode is 2..5),
// as the peers must to give the same answer.
bool FoldsLetters(const Job& job);

}  // namespace bench
