// CPDBDatabase: one open database file. Holds the header and the schema in
// memory; every record offset and value is read from the file on request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/pdb_types.h"
#include "engine/rebuild_journal.h"
#include "engine/record_layout.h"
#include "platform/core/cstring.h"
#include "platform/core/datetime.h"
#include "platform/core/file.h"

// How much of a value GetFieldText gives. kShort: a grid entry's form (a TEXT
// cut after 50 characters with "...", a line break as two blanks); kFull: the
// whole value, a line break as CR LF.
enum class FieldText { kShort, kFull };

class CPDBDatabase : public CFile {
 public:
  CPDBDatabase() = default;
  ~CPDBDatabase() override;

  // Display settings. The application object points this at its decimal-digits
  // preference; until then (and in tests that set nothing) 2 digits are shown.
  // REQUIRES: *digits outlives this object or the next call.
  void UseDecimalDigits(const int* digits) { m_pDecimalDigits = digits; }
  int DecimalDigits() const { return m_pDecimalDigits ? *m_pDecimalDigits : 2; }

  // Opens path for reading and writing, shared with nobody (or, with modeRead,
  // for reading beside other readers). TRUE when the file opened, even when it
  // is not a database (it then has no fields); *pError says why it did not
  // (ChangedWhileRead: another program changed it while it was being opened).
  // Completes an interrupted change to this file first, and refuses the file
  // when that change cannot be finished (see SettleOpened).
  BOOL OpenDatabase(const CString& path, UINT nOpenFlags = modeReadWrite, CFileException* pError = nullptr);
  // Why the file at path is not a whole database of ours, read as an open
  // reads it but without finishing any change to it first: "" when it is.
  static std::string CheckDatabaseFile(const CString& path);
  // TRUE when the open file passed the signature test and has a schema block
  // and a layout that can be read.
  BOOL HasSchema() const { return m_bHasSchema; }
  // After an open: why a file signed as a database cannot be read as one (its
  // record list or field list does not fit the file, a record lies outside
  // it); "" when it can, or when it is no database at all.
  const std::string& GetDamage() const { return m_strDamage; }
  void CloseDatabase();
  // The version of the file as this object read it: taken when it opened,
  // before anything was read, and again after each change it made.
  const platform::FileVersion& GetReadVersion() const { return m_readVersion; }
  // A scan's last step, after its last read: raises CFileException with
  // ChangedWhileRead when the open file's identity, size or modification
  // time is no longer the version read, so
  // that what the scan gave out came from one file. (A file renamed over the
  // path is no change to this one: the scan read the file it opened.)
  // Reads raise the same earlier where the file ends before the bytes the
  // open found there.
  void ConfirmUnchanged();
  // Closes the file but keeps the header and the schema, for checking a long
  // input against the fields without holding the file meanwhile. Reads and
  // changes then find no file open.
  void ReleaseFile();

  WORD GetRecordCount() const { return m_header.numRecords; }
  // 0xFFFF (or "") when field >= m_nFieldCount.
  WORD GetFieldType(WORD field) const { return field < m_nFieldCount ? m_pFieldDefs[field].type : 0xFFFF; }
  WORD GetFieldSize(WORD field) const;
  WORD GetFieldScale(WORD field) const;
  CString GetFieldName(WORD field) const;
  const PDBHeader& GetHeader() const { return m_header; }

  // 0 when the file is not open or record >= the record count. An empty
  // record that shares its offset with a later one answers the file's
  // length, where it has no bytes.
  DWORD GetRecordOffset(WORD record);
  // The file offset of field f's value in the record at R; f is not checked.
  // A record's values are read from its own bytes only: the readers below,
  // until the next call, see nothing past the record's end (nor past the
  // pdb::kMaxRecordBytes its values can reach), and a value whose offset
  // lies outside the record is read there (as the empty value).
  DWORD GetFieldPosition(DWORD recordOffset, WORD field);

  // Reads up to count bytes of a value at the current position: as
  // CFile::Read, but inside the record of the last GetFieldPosition it stops
  // where that record's values end. Read itself is CFile's, bounded by
  // nothing but the file.
  UINT ReadValueBytes(void* buf, UINT count);
  // Typed readers at the current position, through ReadValueBytes; bytes
  // beyond the end (of the file, or of the record) read as zero. A text stops
  // at its NUL, or after the pdb::kMaxTextChars a field can hold.
  WORD ReadWord();
  LONG ReadLong();
  float ReadFloat();
  double ReadDouble();
  void ReadTimestamp(SYSTEMTIME& out);
  void ReadDate(PDBDate& out);
  void ReadTime(BYTE out[2]);
  // Up to the NUL byte or the end of the file; byte b becomes U+0000 + b.
  CString ReadText();
  // The same as the bytes stored, without the NUL.
  std::string ReadTextBytes();
  // As ReadText, cut after nMax + 1 characters with "...".
  CString ReadTextLimited(int nMax);

  // The text of a value in the form asked for (see FieldText).
  CString GetFieldText(DWORD recordOffset, WORD field, FieldText form);
  // GetFieldText appended to out as UTF-8, without a CString on the way.
  void AppendFieldText(DWORD recordOffset, WORD field, FieldText form, std::string& out);
  // The same text from the value's stored bytes [value, valueEnd), bytes
  // past valueEnd reading as zero, as the file's readers give them: with
  // ReadRecordBytes and FieldValueIn, the quick way through a whole table.
  void AppendValueText(const BYTE* value, const BYTE* valueEnd, WORD field, FieldText form, std::string& out) const;
  CString ApplyDecimalDigits(const CString& text) const;

  // Record changes. The results are those the callers were written against:
  // AppendRecord FALSE when the table is full or the change cannot start;
  // ModifyRecord 0 in place, |size change| after a rebuild, -1 refused;
  // DeleteRecord the bytes removed, -1 for a bad record, 0 when the change
  // cannot start. A change cannot start when another change (in any process)
  // still holds the writers' lock after a few seconds, the file is no longer
  // the version that was read (WasChangedByAnother), the new file cannot be
  // made or an interrupted change cannot be finished; GetChangeNote says
  // which. Every change but one that keeps a record's length rebuilds the
  // file (see Rewrite). A write error before the change is committed raises
  // CFileException with the file holding its old content; once committed,
  // the change is reported done.
  BOOL AppendRecord(const BYTE* data, int n);
  // Appends count records in one rebuild of the file: record i is the bytes
  // [ends[i - 1], ends[i]) of data, the first starting at 0. All or none:
  // FALSE, with the file untouched, when the table cannot take count more
  // records (at most kMaxRecordsBeforeAppend + 1 in all), the file would
  // outgrow its 32-bit offsets, ends is not ascending, the layout cannot be
  // followed or the temporary file cannot be made. count 0 writes nothing.
  // Memory beyond the caller's data: the record list, 8 bytes a record.
  // REQUIRES: ends holds count entries, data ends[count - 1] bytes.
  BOOL AppendRecords(const BYTE* data, const DWORD* ends, WORD count);
  // The same with the records' bytes from source, which fills up to n bytes
  // and says how many (0 only past the end; it raises CFileException when it
  // cannot read): records larger than memory can hold go in one rebuild.
  using RecordSource = std::function<size_t(BYTE* buf, size_t n)>;
  BOOL AppendRecords(const RecordSource& source, const DWORD* ends, WORD count);
  // The same with the records' bytes the first ends[count - 1] of source,
  // copied from file to file.
  BOOL AppendRecords(CFile& source, const DWORD* ends, WORD count);
  // One record of the table RewriteRecords writes: the old record `from`
  // (its bytes, attributes and id as they are), or, when from is -1, the
  // size bytes at data (a new record), or with no data the size bytes at
  // offset `at` of the source file. New bytes that stand for old record
  // `entryOf` keep its attribute and unique-ID bytes, as ModifyRecord does.
  struct RecordPiece {
    LONG from = -1;
    const BYTE* data = nullptr;
    DWORD size = 0;
    ULONGLONG at = 0;
    LONG entryOf = -1;
  };
  // Makes the table exactly records, in this order, in one rebuild of the
  // file, all or none as AppendRecords: FALSE, with the file untouched and
  // the reason kept, when the table would hold more than
  // kMaxRecordsBeforeAppend + 1 records, the file would outgrow its 32-bit
  // offsets, an old record is out of range, a piece lies in a source that is
  // not given, the layout cannot be followed or the change cannot start.
  // REQUIRES: each data outlives the call.
  BOOL RewriteRecords(const std::vector<RecordPiece>& records, CFile* source = nullptr);
  int ModifyRecord(WORD r, const BYTE* data, int n);
  int DeleteRecord(WORD r);
  // Puts a record in at index r (0 to the record count), the records from r
  // on moving up by one, with its entry's attribute and unique-ID bytes as
  // given (entry.offset is ignored): the way back from DeleteRecord. One
  // rebuild with the guarantees of the changes above; FALSE, with the file
  // untouched, when r is beyond the count, the table is full, the file would
  // outgrow its offsets, the layout cannot be followed or the change cannot
  // start.
  BOOL InsertRecord(WORD r, const BYTE* data, int n, const PDBRecordEntry& entry);
  // The stored bytes of record r (to the next record, or to the end of the
  // file for the last) and its entry in the record list; empty and a zeroed
  // entry for a record that does not exist or a layout that cannot hold it.
  std::vector<BYTE> GetRecordBytes(WORD r);
  // The same into bytes, its storage reused: one read for all of a record's
  // values, at most the pdb::kMaxRecordBytes they can reach (a longer record
  // is damaged past that, and what lies there is no value's). Raises
  // CFileException.
  void ReadRecordBytes(WORD r, std::vector<BYTE>& bytes);
  PDBRecordEntry GetRecordEntry(WORD r);
  // After a refused change: why it could not start, or why the layout cannot
  // be followed ("" for a bad record number, a full table or a layout the
  // copies cannot follow for other reasons). After a change
  // reported done: "" or what is left for the next open (the change is saved
  // in the journal but could not yet be written into the file).
  const std::string& GetChangeNote() const { return m_strChangeNote; }
  // After a refused change: TRUE when the file was changed by another
  // program since it was read (the note says so, naming the file).
  bool WasChangedByAnother() const { return m_bChangedByAnother; }
  // The writers' lock from now until EndHold, for a change made of several
  // steps (an SQL transaction): FALSE with the note set when another change
  // holds it, or the file is no longer the version read.
  BOOL HoldForChange();
  void EndHold();
  // TRUE when the path still names the version of the file that was read and
  // the open file is that one; otherwise FALSE with the note set.
  BOOL CheckAsRead();
  // After a change refused for the file's layout: which part of the layout
  // refuses it ("" when it was refused for another reason).
  const std::string& GetLayoutReason() const { return m_strLayoutReason; }
  // After a refused change: why, in words for the user (the note, or the
  // file's layout and what in it refuses when the note is empty).
  std::string GetRefusalReason() const;
  // Makes this file's content the first `length` bytes of source. Unjournalled:
  // the record changes above wrap it in their journal.
  void CopyFromFile(CFile& source, DWORD length);

  WORD m_nFieldCount = 0;

 private:
  void ReadHeader();
  // The header, the record list and the field list, as an open reads them.
  void ReadLists();
  // Reads exactly n bytes at the current position, zero-filling beyond the end.
  void ReadExact(void* out, UINT n);
  // A read of wanted bytes at `at` gave got: raises ChangedWhileRead when the
  // file ended before the length the layout knows it by.
  void CheckShortRead(ULONGLONG at, UINT got, UINT wanted) const;
  void RememberVersion();
  // The same through ReadValueBytes: a value's bytes, bounded by its record.
  void ReadValueExact(void* out, UINT n);
  // Forgets the record of the last GetFieldPosition: reads go to the file's end.
  void EndValueWindow() { m_bWindow = false; }
  // Reads the field list; false with m_strDamage set when the block cannot
  // hold what it says.
  bool ReadFieldList();
  // Refuses a change for the file's layout: FALSE with the reason kept.
  BOOL RefuseLayout(std::string reason);
  // Refuses a change for a reason that is not the layout's: FALSE with the note.
  BOOL RefuseChange(std::string note);
  // The locks a change holds, released when it ends.
  class ChangeLocks;
  // Rebuild steps. BeginChange takes the writers' lock and the rebuild lock,
  // checks that the file is as read and settles what an earlier change left;
  // FALSE (with the note set) when the change cannot start.
  BOOL BeginChange(ChangeLocks* locks);
  BOOL AppendRecordsWith(const DWORD* ends, WORD count, const std::function<void(CFile& temp)>& writeNew);
  BOOL OpenTempFile(CFile& temp);
  void DiscardTempFile(CFile& temp);
  void CopyStretch(CFile& temp, DWORD from, DWORD to);
  std::vector<BYTE> ReadEntries(WORD first, WORD count);
  // The record list read and checked; false (refused for the layout) when
  // no change can follow it.
  bool ReadLayout(std::vector<BYTE>* entries, RecordLayout* layout);
  // One record of the file a rebuild writes: data[0, size), or the database's
  // bytes [from, from + size) when data is null. entry: the old entry whose
  // attribute and unique-id bytes it keeps, or null for a new record.
  struct Piece {
    DWORD from;
    DWORD size;
    const BYTE* data;
    const BYTE* entry;
    CFile* source = nullptr;  // else: its bytes [at, at + size) of this file
    ULONGLONG at = 0;
  };
  // Writes the new file into temp: header (78 bytes, its counts set), a
  // record list for pieces, the database's bytes [keepFrom, keepTo), then the
  // pieces in list order, neighbours in the database copied as one stretch.
  // Sets *offsets to the new records' offsets. Only the first `written`
  // pieces' bytes are written: the caller writes the rest. PlanFits is FALSE
  // when the file would outgrow its 32-bit offsets.
  BOOL PlanFits(const std::vector<Piece>& pieces, DWORD keepFrom, DWORD keepTo) const;
  void WriteRebuild(CFile& temp, const std::vector<BYTE>& header, const std::vector<Piece>& pieces, DWORD keepFrom,
                    DWORD keepTo, std::vector<DWORD>* offsets, size_t written = SIZE_MAX);
  // The header with numRecords records, the app-info block right after the
  // record list and the sort-info block moved as far as the app-info block.
  std::vector<BYTE> RebuiltHeader(WORD numRecords);
  // The piece of old record i (entry at e) as the layout has its bytes.
  static Piece OldPiece(const RecordLayout& layout, WORD i, const BYTE* e);
  // The one way a file is rebuilt: the table becomes exactly pieces, the
  // first `written` from their bytes, the rest by writeRest (when given);
  // the app-info and sort-info blocks are carried after the new record
  // list, or (keepGap, for the same number of records) the header, the gap
  // and the blocks stay as they are. The new file is written beside the database and renamed over it;
  // where a rename would lose what the file has (other hard links, a folder
  // we may not write, an owner or group we cannot give), it is copied back
  // under the journal instead. FALSE with the reason when refused, the file
  // untouched. REQUIRES: BeginChange succeeded and the layout is the file's.
  BOOL Rewrite(const std::vector<Piece>& pieces, const RecordLayout& layout, size_t written,
               const std::function<void(CFile& temp)>& writeRest, bool keepGap = false);
  // Opens the file beside the database a rename puts in its place: FALSE when
  // the change must be copied back instead (nothing made), raises when it
  // cannot be made for another reason.
  BOOL OpenBeside(CFile& beside, std::string* besideHost);
  // Puts beside in place of the database and opens it as this file. FALSE,
  // with beside removed, when the database changed since it was read.
  BOOL ReplaceWith(CFile& beside, const std::string& besideHost);
  // TRUE when the sort-info block, if any, lies between the app-info block and
  // the first record (firstRecord), where every change carries it along;
  // otherwise FALSE with the note set.
  BOOL SortInfoFollows(DWORD firstRecord);
  // Journal, apply, unjournal: see rebuild_journal.h. False when the journal
  // stays (the change is made, but finished from the journal later).
  template <typename Apply>
  bool Commit(const pdb::RebuildJournal& journal, Apply apply, bool* refused);
  // FALSE, with temp removed and nothing written, when the file changed
  // since it was read.
  BOOL CommitRebuild(CFile& temp);
  BOOL WriteInPlace(DWORD at, const BYTE* data, int n, DWORD newLength);

  // Text up to the NUL, the end of the file or maxChars characters.
  CString ReadTextLimitedRaw(size_t maxChars);
  template <typename Text>
  Text ReadTextUpTo(size_t maxChars);

  BOOL m_bOpen = FALSE;
  BOOL m_bHasSchema = FALSE;
  PDBHeader m_header;
  std::unique_ptr<CString[]> m_pFieldNames;  // distinct names
  std::unique_ptr<WORD[]> m_pNameOfField;    // per field: its index into m_pFieldNames
  std::unique_ptr<PDBFieldDef[]> m_pFieldDefs;
  const int* m_pDecimalDigits = nullptr;
  std::string m_strChangeNote;
  std::string m_strLayoutReason;
  std::string m_strDamage;
  bool m_bChangedByAnother = false;
  // The version of the file read, and the writers' lock held by HoldForChange.
  platform::FileVersion m_readVersion;
  UINT m_nOpenFlags = 0;
  bool m_bHeld = false;
  unsigned m_nReplaceMode = 0;  // the database's mode, for the file renamed over it
  RecordLayout m_layout;
  bool m_bSettleOnOpen = true;
  pdb::JournalSlot m_slot;  // of the change at work
  // The record whose value is being read: [m_windowStart, m_windowEnd).
  bool m_bWindow = false;
  DWORD m_windowStart = 0;
  DWORD m_windowEnd = 0;
};

// The error of a scan that found the file changed under it: what() is
// "FILE changed while it was being read", FILE the host path.
CFileException ChangedWhileRead(const CFile& file);
bool IsChangedWhileRead(const CFileException& e);

// Where field f's value starts in a record's own bytes [record, end), as
// GetFieldPosition finds it in the file: a value offset outside the record,
// or a record too short to hold it, gives the empty value at end.
const BYTE* FieldValueIn(const BYTE* record, const BYTE* end, WORD field);

// Date packing and conversions shared with the record builder.
PDBDate DecodeDate(WORD stored);
// Keeps the low 16 bits of (wYear - 1904) * 512 + wMonth * 32 + wDay.
WORD EncodeDate(const SYSTEMTIME& st);
void TimestampToSystemTime(const PDBTimestamp& ts, SYSTEMTIME& st);
void SystemTimeToTimestamp(const SYSTEMTIME& st, PDBTimestamp& ts);
// Reverses the bytes of each field in place: host order <-> stored order.
void SwapTimestamp(PDBTimestamp& ts);
// The time of a timestamp's kTimestampSize stored bytes.
SYSTEMTIME TimestampFromBytes(const BYTE* stored);
// A date as a time of day 0 of that day.
SYSTEMTIME DateOnly(const PDBDate& date);
CString FormatDateTime(const SYSTEMTIME& st);
CString FormatDate(const PDBDate& d);

class CDatatypeConversion {
 public:
  // Catalogue name and size text of a type code; "" for 0 and above 14.
  static CString GetTypeName(int code);
  static CString GetTypeSizeText(int code);
};
