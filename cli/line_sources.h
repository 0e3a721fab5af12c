// Rows of the line formats export writes, for import: TSV (a header line of
// field names, values escaped as dump escapes them) and JSON Lines (one flat
// object per line, keyed by field name).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "cli/import_rows.h"

namespace cli {

// Reads up to n bytes into buf; 0 at the end. May raise CFileException.
using ReadBytes = std::function<size_t(char* buf, size_t n)>;

// The TSV's lines as rows, its first line among them (the header, unless the
// caller reads it as values). close is called once every row is read.
std::unique_ptr<RowSource> TsvRows(ReadBytes read, std::function<void()> close);
// The JSON Lines' objects as rows: first the keys of the first object (the
// header), then one row per line, each value put under its key's column; a
// key missing from a line is a field without a value, as null is.
std::unique_ptr<RowSource> JsonlRows(ReadBytes read, std::function<void()> close);

}  // namespace cli
