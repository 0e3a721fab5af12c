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
  void WriteDatabase(const uint8_t* data, size_t size) const;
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
};

// The screens' full read of an open database, with the invariants of what it
// returns. Bounded to the first kMaxRecords records and kMaxFields fields.
constexpr WORD kMaxRecords = 256;
constexpr WORD kMaxFields = 256;
void ReadAll(CPDBDatabase& db);

}  // namespace quorva_fuzz
