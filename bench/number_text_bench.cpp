// The display writes a number as printf's "%f": FixedSix for the numbers of
// a table, std::to_chars for the rest. Both over the same prices, so that
// FixedSix keeps its place only while it is worth its code.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <vector>

#include "engine/field_types.h"

namespace {

// Prices with cents, as a table holds them, and a few large amounts.
const std::vector<double>& Prices() {
  static const std::vector<double> prices = [] {
    std::mt19937_64 random(7);
    std::vector<double> v(4096);
    for (double& d : v) d = static_cast<double>(random() % 10000000) / 100.0;
    return v;
  }();
  return prices;
}

void BM_FixedSix(benchmark::State& state) {
  char buf[400];
  size_t chars = 0;
  for (auto _ : state) {
    for (double d : Prices()) chars += FixedSix(d, buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(Prices().size()));
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_FixedSix);

void BM_ToCharsFixed6(benchmark::State& state) {
  char buf[400];
  size_t chars = 0;
  for (auto _ : state) {
    for (double d : Prices()) {
      chars += static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6).ptr - buf);
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(Prices().size()));
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_ToCharsFixed6);

}  // namespace

BENCHMARK_MAIN();
