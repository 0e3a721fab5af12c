// Shared by the entry functions: the scratch device, the checks, the full read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pdb_database.h"
#include "platform/core/device.h"

namespace quorva_fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond)                                         \
  do {                                                           \
    if (!(cond)) ::quorva_fuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (0)

// A device of scratch folders (on tmpfs when there is one), current from the
// first input to the end of the process. Every input is written to the same
// database file; a rebuild's temporary file and journal land in its root.
class Scratch {
 public:
  static Scratch& Get();

  const std::string& DatabasePath() const { return m_database; }
  // A second input file beside the database (CSV to import).
  const std::string& CsvPath() const { return m_csv; }
  void WriteDatabase(const uint8_t* data, size_t size) const { WriteFile(m_database, data, size); }
  void WriteFile(const std::string& path, const uint8_t* data, size_t size) const;
  std::vector<uint8_t> ReadDatabase() const;
  // True when the rebuild left its temporary file or journal behind.
  bool RebuildLeftovers() const;

 private:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string m_dir;
  platform::Device m_device;
  platform::ScopedDevice m_scope;
  std::string m_database;
  std::string m_csv;
};

// The screens' full read of an open database, with the invariants of what it
// returns. Bounded to the first kMaxRecords records and kMaxFields fields.
constexpr WORD kMaxRecords = 256;
constexpr WORD kMaxFields = 256;
void ReadAll(CPDBDatabase& db);

// A field definition and name, and a file of a table with those fields and
// the given records (already encoded), as the seeds build them.
struct SeedField {
  unsigned type, size, scale;
  std::string name;
};
std::vector<uint8_t> TableFile(const std::string& name, const std::vector<SeedField>& fields,
                               const std::vector<std::vector<uint8_t>>& records, unsigned gap = 0);

}  // namespace quorva_fuzz
