/*
 * Converts a database's 78-byte header between its stored bytes and PDBHeader, and tests whether a
 * header can belong to such a database. The two block offsets and the record count become host
 * integers; the other fields stay as stored bytes, so a read followed by a write gives them back
 * unchanged. An open runs IsValidHeader and HasFieldList on the result before it follows the
 * offsets.
 */
#include <cstring>

#include "engine/coding.h"
#include "engine/pdb_types.h"

using namespace pdb;

PDBHeader PDBHeader::FromBytes(const BYTE* b) {
  PDBHeader h;
  std::memcpy(h.name, b + kNameOffset, sizeof h.name);
  std::memcpy(h.attributes, b + kAttributesOffset, 2);
  std::memcpy(h.version, b + kVersionOffset, 2);
  std::memcpy(h.creationDate, b + kCreationDateOffset, 4);
  std::memcpy(h.modificationDate, b + kModificationDateOffset, 4);
  std::memcpy(h.lastBackupDate, b + kLastBackupDateOffset, 4);
  std::memcpy(h.modificationNumber, b + kModificationNumberOffset, 4);
  h.appInfoID = GetDword(b + kAppInfoIdOffset);
  h.sortInfoID = GetDword(b + kSortInfoIdOffset);
  std::memcpy(h.type, b + kTypeOffset, 4);
  std::memcpy(h.creator, b + kCreatorOffset, 4);
  std::memcpy(h.uniqueIDSeed, b + kUniqueIdSeedOffset, 4);
  std::memcpy(h.nextRecordListID, b + kNextRecordListOffset, 4);
  h.numRecords = GetWord(b + kNumRecordsOffset);
  return h;
}

void PDBHeader::ToBytes(BYTE* b) const {
  std::memcpy(b + kNameOffset, name, sizeof name);
  std::memcpy(b + kAttributesOffset, attributes, 2);
  std::memcpy(b + kVersionOffset, version, 2);
  std::memcpy(b + kCreationDateOffset, creationDate, 4);
  std::memcpy(b + kModificationDateOffset, modificationDate, 4);
  std::memcpy(b + kLastBackupDateOffset, lastBackupDate, 4);
  std::memcpy(b + kModificationNumberOffset, modificationNumber, 4);
  SetDword(b + kAppInfoIdOffset, appInfoID);
  SetDword(b + kSortInfoIdOffset, sortInfoID);
  std::memcpy(b + kTypeOffset, type, 4);
  std::memcpy(b + kCreatorOffset, creator, 4);
  std::memcpy(b + kUniqueIdSeedOffset, uniqueIDSeed, 4);
  std::memcpy(b + kNextRecordListOffset, nextRecordListID, 4);
  SetWord(b + kNumRecordsOffset, numRecords);
}

// The block must at least hold its 2-byte field count. The sum is taken in 64 bits: in 32 bits an
// offset of 0xFFFFFFFF would wrap to 1 and pass.
BOOL HasFieldList(const PDBHeader& header, ULONGLONG fileLength) {
  return header.appInfoID != 0 && ULONGLONG{header.appInfoID} + 2 <= fileLength;
}

BOOL IsValidHeader(const PDBHeader& header) {
  return std::memcmp(header.type, kType, 4) == 0 && std::memcmp(header.creator, kCreator, 4) == 0;
}
