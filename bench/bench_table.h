// The benchmark table: records of six fields (TEXT, NUMBER, TRUE/FALSE, DATE,
// TIME, DATE/TIME) written straight as a file's bytes, not appended one by one.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

namespace bench {

// The whole file of a database named "Bench" with `records` records.
std::vector<BYTE> BenchDatabase(int records);
// The bytes of record i, as BenchDatabase stores it.
std::vector<BYTE> BenchRecord(int i);
// Writes bytes to path; false on failure.
bool WriteFile(const std::string& path, const std::vector<BYTE>& bytes);

}  // namespace bench
