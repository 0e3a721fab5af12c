// The file layout: a PDB container (header, record list, application-info
// block, records) holding one table. Every multi-byte integer is big-endian.
// See docs/file-format.md.
#pragma once

#include <cstddef>

#include "platform/core/types.h"

namespace pdb {

constexpr size_t kHeaderSize = 78;      // PDBHeader
constexpr size_t kRecordEntrySize = 8;  // offset 4 + attributes 1 + uniqueID 3
constexpr size_t kNameSize = 32;        // name field, NUL-terminated
constexpr size_t kMaxNameChars = kNameSize - 1;

// Header field offsets and widths.
constexpr size_t kNameOffset = 0;                 // 32 bytes
constexpr size_t kAttributesOffset = 32;          // 2
constexpr size_t kVersionOffset = 34;             // 2
constexpr size_t kCreationDateOffset = 36;        // 4, seconds since 1904-01-01
constexpr size_t kModificationDateOffset = 40;    // 4
constexpr size_t kLastBackupDateOffset = 44;      // 4
constexpr size_t kModificationNumberOffset = 48;  // 4
constexpr size_t kAppInfoIdOffset = 52;           // 4
constexpr size_t kSortInfoIdOffset = 56;          // 4
constexpr size_t kTypeOffset = 60;                // 4, "ZNTH"
constexpr size_t kCreatorOffset = 64;             // 4, "QRVA"
constexpr size_t kUniqueIdSeedOffset = 68;        // 4
constexpr size_t kNextRecordListOffset = 72;      // 4
constexpr size_t kNumRecordsOffset = 76;          // 2

constexpr char kType[4] = {'Z', 'N', 'T', 'H'};
constexpr char kCreator[4] = {'Q', 'R', 'V', 'A'};
constexpr WORD kBackupAttribute = 0x0008;

// Schema block: WORD count, WORD definition offset per field, then definitions
// of WORD type, WORD size, WORD scale and a NUL-terminated name.
constexpr size_t kFieldDefSize = 6;
constexpr size_t kMaxFieldNameChars = 255;
constexpr size_t kMaxBlockOffset = 0xFFFF;  // definition and value offsets are WORDs
// The longest value a field can hold: a text of as many characters as a
// field's size (a WORD) can say, and its NUL.
constexpr size_t kMaxTextChars = 0xFFFF;
constexpr size_t kMaxValueBytes = kMaxTextChars + 1;
// The most of a record that its values can reach: the last value starts at
// most kMaxBlockOffset bytes in. Bytes beyond are no value's, and are not read.
constexpr size_t kMaxRecordBytes = kMaxBlockOffset + kMaxValueBytes;  // 128 KB

// AppendRecord refuses beyond this many records.
constexpr WORD kMaxRecordsBeforeAppend = 64000;

// Seconds from 1904-01-01 to 1970-01-01, for the header's dates.
constexpr long long kPdbEpochToUnix = 2082844800LL;

}  // namespace pdb
