/*
 * Keeps a stack of record changes, each with what is needed to reverse it and a picture of the
 * file just after it. The Note calls push an entry once the change is in the file; Undo takes the
 * newest, compares the file with the picture and only then reverses it.
 */
#include "engine/change_history.h"

void ChangeHistory::NoteAdd(CPDBDatabase& db, WORD record) {
  m_changes.push_back({Kind::kAdd, record, {}, db.GetRecordBytes(record), {}, db.GetRecordCount()});
}

void ChangeHistory::NoteModify(CPDBDatabase& db, WORD record, std::vector<BYTE> before) {
  m_changes.push_back({Kind::kModify, record, std::move(before), db.GetRecordBytes(record), {}, db.GetRecordCount()});
}

void ChangeHistory::NoteDelete(CPDBDatabase& db, WORD record, std::vector<BYTE> before, const PDBRecordEntry& entry) {
  m_changes.push_back({Kind::kDelete, record, std::move(before), {}, entry, db.GetRecordCount()});
}

ChangeHistory::Result ChangeHistory::Undo(CPDBDatabase& db, Undone* undone, std::string* why) {
  why->clear();
  if (m_changes.empty()) return Result::kNothing;
  const Change& c = m_changes.back();
  // The file must be as the change left it; anything else would be undone
  // over a change this history never saw.
  bool asLeft = db.GetRecordCount() == c.countAfter;
  // The count alone would miss a record rewritten in place. It is compared first, so the record is
  // known to exist before its bytes are read.
  if (asLeft && c.kind != Kind::kDelete) asLeft = db.GetRecordBytes(c.record) == c.after;
  // A number equal to the count is valid: deleting record 4 of 0 to 4 leaves four records, and
  // inserting at 4 puts it back at the end.
  if (asLeft && c.kind == Kind::kDelete) asLeft = c.record <= db.GetRecordCount();
  if (!asLeft) return Result::kChangedSince;
  bool done = false;
  try {
    switch (c.kind) {
      case Kind::kAdd: done = db.DeleteRecord(c.record) > 0; break;
      case Kind::kModify:
        done = db.ModifyRecord(c.record, c.before.data(), static_cast<int>(c.before.size())) >= 0;
        break;
      case Kind::kDelete:
        done = db.InsertRecord(c.record, c.before.data(), static_cast<int>(c.before.size()), c.entry) != FALSE;
        break;
    }
    if (!done) *why = db.GetRefusalReason();
  } catch (const CFileException& e) {
    *why = e.what();  // the file keeps what it held
    return Result::kFailed;
  }
  if (!done) return Result::kFailed;
  *undone = {c.kind, c.record};
  // c refers into m_changes, so its kind and number are copied out before this destroys it.
  m_changes.pop_back();
  return Result::kUndone;
}
