// The record changes made through one browser, newest last, with the way
// back from each: an Add is taken back by deleting its record, a Modify by
// writing the record's old bytes, a Delete by putting the record back at its
// number with its bytes and its entry's attribute and unique-ID bytes. Taking
// back every change gives the file back byte for byte (unless a change
// dropped padding between the record list and the schema, which no file
// Quorva writes has). Each undo is one record change of CPDBDatabase, with
// its lock, journal and flushes.
#pragma once

#include <string>
#include <vector>

#include "engine/pdb_database.h"

class ChangeHistory {
 public:
  // Call after the change was made (for a Modify and a Delete, with what the
  // record was before, read just before the change).
  void NoteAdd(CPDBDatabase& db, WORD record);
  void NoteModify(CPDBDatabase& db, WORD record, std::vector<BYTE> before);
  void NoteDelete(CPDBDatabase& db, WORD record, std::vector<BYTE> before, const PDBRecordEntry& entry);

  bool CanUndo() const { return !m_changes.empty(); }
  void Clear() { m_changes.clear(); }

  enum class Result {
    kUndone,       // the last change is taken back
    kNothing,      // nothing to take back
    kChangedSince, // the file is not as the change left it: nothing done
    kFailed,       // the change back was refused or failed: see why
  };
  enum class Kind { kAdd, kModify, kDelete };
  // What an undo took back: the kind of change and its record's number (an
  // undone Add's record is gone, an undone Delete's is back).
  struct Undone {
    Kind kind = Kind::kAdd;
    WORD record = 0;
  };
  // Takes back the newest change. A change that could not be taken back
  // stays, to be tried again; why says why.
  Result Undo(CPDBDatabase& db, Undone* undone, std::string* why);

 private:
  struct Change {
    Kind kind;
    WORD record;
    std::vector<BYTE> before;  // Modify, Delete: the record as it was
    std::vector<BYTE> after;   // Add, Modify: the record as the change left it
    PDBRecordEntry entry;      // Delete: the record's entry in the list
    WORD countAfter;           // records in the file after the change
  };
  std::vector<Change> m_changes;
};
