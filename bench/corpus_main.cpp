// qor_bench_corpus KIND BYTES FILE: writes the generated corpus of the kind
// ("ascii" or "japanese") and size to FILE, the same bytes the in-process
// benchmarks make, for the peers that bench/compare runs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  bench::CorpusKind kind;
  char* end = nullptr;
  unsigned long long size = argc == 4 ? std::strtoull(argv[2], &end, 10) : 0;
  if (argc != 4 || !bench::ParseCorpusKind(argv[1], &kind) || end == argv[2] || *end != '\0' ||
      size == 0) {
    std::fprintf(stderr, "usage: qor_bench_corpus ascii|japanese BYTES FILE\n");
    return 2;
  }
  std::string corpus = bench::MakeCorpus(kind, static_cast<std::size_t>(size));
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr || std::fwrite(corpus.data(), 1, corpus.size(), file) != corpus.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
