// make_bench_db FILE [RECORDS]: writes the benchmark table (64,001 records by default).
#include <cstdio>
#include <cstdlib>

#include "bench/bench_table.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_bench_db FILE [RECORDS]\n");
    return 1;
  }
  int records = argc == 3 ? std::atoi(argv[2]) : 64001;
  if (records < 0 || records > 65535) {
    std::fprintf(stderr, "make_bench_db: RECORDS is 0 to 65535\n");
    return 1;
  }
  return bench::WriteFile(argv[1], bench::BenchDatabase(records)) ? 0 : 1;
}
