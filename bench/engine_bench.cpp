// The two costs that matter on a full table: reading every value as the grid
// and the dump do, and adding one record, which rewrites the whole file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_table.h"
#include "engine/pdb_database.h"
#include "support/test_device.h"

namespace {

// The database of 64,001 records, written once into a scratch device.
class BenchFiles {
 public:
  static BenchFiles& Get() {
    static BenchFiles files;
    return files;
  }
  std::string full;     // 64,001 records
  std::string almost;   // 64,000 records: one more append fills it
  std::string working;  // a copy of almost, remade before each append

 private:
  BenchFiles() {
    full = m_device.Documents("full.pdb");
    almost = m_device.Documents("almost.pdb");
    working = m_device.Documents("working.pdb");
    bench::WriteFile(full, bench::BenchDatabase(64001));
    bench::WriteFile(almost, bench::BenchDatabase(64000));
  }
  TestDevice m_device;
};

void BM_FullDump(benchmark::State& state) {
  BenchFiles& files = BenchFiles::Get();
  size_t chars = 0;
  for (auto _ : state) {
    CPDBDatabase db;
    if (!db.OpenDatabase(CString::FromUtf8(files.full), CFile::modeRead)) state.SkipWithError("cannot open");
    const WORD count = db.GetRecordCount();
    for (WORD r = 0; r < count; ++r) {
      DWORD offset = db.GetRecordOffset(r);
      for (WORD f = 0; f < db.m_nFieldCount; ++f)
        chars += static_cast<size_t>(db.GetFieldText(offset, f, FieldText::kFull).GetLength());
    }
  }
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * 64001 * 6);
}
BENCHMARK(BM_FullDump)->Unit(benchmark::kMillisecond);

void BM_AppendOneRecord(benchmark::State& state) {
  BenchFiles& files = BenchFiles::Get();
  const std::vector<BYTE> record = bench::BenchRecord(64000);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(files.almost, files.working, std::filesystem::copy_options::overwrite_existing);
    CPDBDatabase db;
    if (!db.OpenDatabase(CString::FromUtf8(files.working))) state.SkipWithError("cannot open");
    state.ResumeTiming();
    if (!db.AppendRecord(record.data(), static_cast<int>(record.size()))) state.SkipWithError("append refused");
  }
}
BENCHMARK(BM_AppendOneRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
