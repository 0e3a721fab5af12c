// The records of the file format as the engine holds them in memory.
#pragma once

#include "engine/pdb_format.h"
#include "platform/core/types.h"

enum PDBDataType : WORD {
  PDB_TEXT = 1,
  PDB_DOUBLE = 2,  // designed as "NUMBER"
  PDB_FLOAT = 3,
  PDB_LONG = 4,
  PDB_SMALLINT = 5,
  PDB_TIMESTAMP = 6,  // designed as "DATE/TIME"
  PDB_TIME = 7,
  PDB_DATE = 8,
  PDB_CHAR = 9,
  PDB_BOOLEAN = 10,  // designed as "TRUE/FALSE"
  PDB_NUMERIC = 11,
  PDB_ULONG = 12,
  PDB_USHORT = 13,
  PDB_BYTE = 14,
};

// The 78-byte header. numRecords, appInfoID and sortInfoID are numbers in host
// order; every other field keeps the bytes as stored, so a rewrite carries them
// over unchanged.
struct PDBHeader {
  BYTE name[32] = {};
  BYTE attributes[2] = {};
  BYTE version[2] = {};
  BYTE creationDate[4] = {};
  BYTE modificationDate[4] = {};
  BYTE lastBackupDate[4] = {};
  BYTE modificationNumber[4] = {};
  DWORD appInfoID = 0;
  DWORD sortInfoID = 0;
  BYTE type[4] = {};
  BYTE creator[4] = {};
  BYTE uniqueIDSeed[4] = {};
  BYTE nextRecordListID[4] = {};
  WORD numRecords = 0;

  // REQUIRES: bytes holds pdb::kHeaderSize bytes.
  static PDBHeader FromBytes(const BYTE* bytes);
  void ToBytes(BYTE* out) const;
};

// TRUE exactly when type is "ZNTH" and creator is "QRVA", byte for byte.
BOOL IsValidHeader(const PDBHeader& header);
// TRUE when a file of fileLength bytes with this header holds the start of a
// field list: its offset is set and its field count lies inside the file.
// Only such a file is a database of ours; the list, the browser and the
// command line all ask this.
BOOL HasFieldList(const PDBHeader& header, ULONGLONG fileLength);

struct PDBRecordEntry {
  DWORD offset = 0;
  BYTE attributes = 0;
  BYTE uniqueID[3] = {};
};

struct PDBFieldDef {
  WORD type = 0;
  WORD size = 0;
  WORD scale = 0;
};

struct PDBDate {
  WORD year = 0;
  WORD month = 0;
  WORD day = 0;
};

// Stored as 16 bytes, every field big-endian.
struct PDBTimestamp {
  WORD year = 0;
  WORD month = 0;
  WORD day = 0;
  WORD hour = 0;
  WORD minute = 0;
  WORD second = 0;
  DWORD milliseconds = 0;
};
constexpr size_t kTimestampSize = 16;
