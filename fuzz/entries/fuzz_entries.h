// The bodies of the libFuzzer targets, as plain functions, so that the fuzzers
// and the replay test (built with the ordinary compiler) run the same code.
// Each aborts with a message on stderr when the engine breaks an invariant;
// the sanitizers catch the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorva_fuzz {

// data is a whole file. Opens it as a database and reads what the screens
// read: the schema, every display text in both modes and the typed readers,
// over at most the first 256 records and 256 fields.
void ReadDatabase(const uint8_t* data, size_t size);

// data is a few operations followed by a file:
//   byte 0            k = byte % 5, the number of operations
//   k x 4 bytes       kind, record, length, start (see modify_entry.cpp)
//   the rest          the database file
// Applies AppendRecord, ModifyRecord and DeleteRecord, checks each result
// against the file before and after, then reopens the file and reads it all.
void ModifyDatabase(const uint8_t* data, size_t size);

// data is a table's fields followed by CSV:
//   byte 0            bit 0: the CSV has no header row; bits 1-3: fields - 1
//   one byte a field  its type (see import_entry.cpp); the fields are named A, B, ...
//   the rest          the CSV
// Imports the CSV into an empty table of those fields as `quorva import`
// does, and checks that it took every row or left the file byte for byte
// unchanged, then reads the table it made.
void ImportCsv(const uint8_t* data, size_t size);

// Small valid inputs to start the fuzzers from; the replay test runs them too.
std::vector<std::vector<uint8_t>> ReadSeeds();
std::vector<std::vector<uint8_t>> ModifySeeds();
std::vector<std::vector<uint8_t>> ImportSeeds();

}  // namespace quorva_fuzz
