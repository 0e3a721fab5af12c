// What the generated tests share: the command line run in this process with
// its output caught, a model of what each field type takes and stores, and
// generators of cells that reach every type's edges by construction.
#pragma once

#include <rapidcheck.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/pdb_types.h"
#include "platform/core/filesystem.h"
#include "platform/core/utf.h"
#include "support/pdb_builder.h"

namespace model {

using testing_pdb::Bytes;
// 128 bits hold the sums that 64 would wrap: WholeValue gathers up to 20 digits before its range
// check, and WholeCell builds limits past 2^64. The __extension__ keeps pedantic builds from
// warning about the type.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// ---- A disk that does not wait ----

// The host's files without the flushes: thousands of generated changes
// would otherwise wait on the disk, and no test here cuts the power.
class NoSyncFileSystem final : public platform::FileSystem {
 public:
  static NoSyncFileSystem& Get() {
    static NoSyncFileSystem fs;
    return fs;
  }
  // A flush goes through the open file, not the file system, so the handle has to be wrapped too;
  // handing back the inner one would let its Sync reach the disk. When the inner open fails, null
  // is passed on and err is left as that open set it.
  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    std::unique_ptr<platform::FileHandle> inner = Posix().Open(path, mode, err);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(std::move(inner));
  }
  int Remove(const std::string& path) override { return Posix().Remove(path); }
  int Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return Posix().Inspect(path, follow, info);
  }
  int CreateDir(const std::string& path) override { return Posix().CreateDir(path); }
  // Returns the same 0 as Handle::Sync, so a caller carries on as if the folder had been flushed.
  int SyncFolderOf(const std::string&) override { return 0; }
  std::unique_ptr<platform::FolderLock> LockFolder(const std::string& path, int waitMs, int* err) override {
    return Posix().LockFolder(path, waitMs, err);
  }
  int ListFolder(const std::string& path, std::vector<platform::FolderEntry>* entries) override {
    return Posix().ListFolder(path, entries);
  }
  int FullPath(const std::string& path, std::string* full) override { return Posix().FullPath(path, full); }

 private:
  // Owns the real handle and forwards each call to it except Sync. Locks, identity and version
  // therefore stay those of the real file.
  class Handle final : public platform::FileHandle {
   public:
    explicit Handle(std::unique_ptr<platform::FileHandle> inner) : m_inner(std::move(inner)) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override { return m_inner->ReadAt(buf, n, off, got); }
    int WriteAt(const void* buf, size_t n, uint64_t off) override { return m_inner->WriteAt(buf, n, off); }
    int Size(uint64_t* size) override { return m_inner->Size(size); }
    int Truncate(uint64_t size) override { return m_inner->Truncate(size); }
    int Sync() override { return 0; }
    int Identity(platform::FileId* id) override { return m_inner->Identity(id); }
    int Version(platform::FileVersion* version) override { return m_inner->Version(version); }
    int SetOwner(long owner, long group) override { return m_inner->SetOwner(owner, group); }
    int LockWriters(int waitMs) override { return m_inner->LockWriters(waitMs); }
    void UnlockWriters() override { m_inner->UnlockWriters(); }
    int SetPermissions(unsigned permissions) override { return m_inner->SetPermissions(permissions); }

   private:
    std::unique_ptr<platform::FileHandle> m_inner;
  };
};

// ---- The command line, in this process ----

struct CliRun {
  int status = 0;
  std::string out, err;
};

// Takes over f and closes it, so a file can be read once. The rewind is needed because the
// descriptors that dup2 made from f share its offset, which stands at the end of the output after
// a run.
inline std::string ReadAll(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Runs `quorva args...` against the current device, as main would.
inline CliRun RunCli(std::vector<std::string> args) {
  // args is taken by value because argv will point into its strings. The name must go in before
  // those pointers are gathered, since an insert moves the strings.
  args.insert(args.begin(), "quorva");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // Main gets the null after the last argument that a real argv has; the count passed to it comes
  // from args and so leaves the null out.
  argv.push_back(nullptr);
  // Text still buffered from before the run would otherwise be written after the switch and be
  // counted as output of the command.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  // Copies of the real descriptors, kept so that Restore can put them back; dup2 closes what 1 and
  // 2 referred to.
  const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
  dup2(fileno(out), STDOUT_FILENO);
  dup2(fileno(err), STDERR_FILENO);
  CliRun run;
  {
    // Works from a destructor so that the real output comes back even when Main throws. The
    // flushes must precede the dup2 calls, or the tail of the command's output would go to the
    // real stdout and stderr. The inner block ends before ReadAll, so the temporary files are
    // complete when they are read.
    struct Restore {
      int out, err;
      ~Restore() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(out);
        close(err);
      }
    } restore{savedOut, savedErr};
    run.status = cli::Main(static_cast<int>(args.size()), argv.data());
  }
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

// ---- The model of values ----

// Where a value is typed: the record editor's check, add and set take the
// editor's forms; import also takes every form export writes for a stored
// value (the lowest LONG, a NUMERIC with more decimals than its scale, a
// date or time that is no calendar date).
enum class Entry { kEditor, kImport };

// For TEXT and NUMERIC the longest value is size - scale characters, and for NUMERIC scale is also
// the largest number of decimals. The other types' values are modelled without either number.
struct FieldSpec {
  unsigned type;
  unsigned size, scale;
};

// The table the models keep: one field of each type the design view makes,
// as create makes them.
inline const std::vector<FieldSpec> kFields = {{PDB_TEXT, 32765, 0}, {PDB_DOUBLE, 18, 18}, {PDB_BOOLEAN, 0, 0},
                                               {PDB_DATE, 0, 0},     {PDB_TIME, 0, 0},     {PDB_TIMESTAMP, 0, 0}};
// Runs in step with kFields and kNames: the same index means the same field in all three, so a
// change to one needs the same change in the others.
inline const std::vector<std::string> kColumns = {"Name:TEXT", "Price:NUMBER", "Active:TRUE/FALSE",
                                                  "Born:DATE", "Alarm:TIME",   "Stamp:DATE/TIME"};
inline const std::vector<std::string> kNames = {"Name", "Price", "Active", "Born", "Alarm", "Stamp"};

// One field of every type; TEXT and NUMERIC small enough that generated
// texts cross their length limits.
inline const std::vector<FieldSpec>& EveryType() {
  // TEXT 12,2 leaves 10 characters. NUMERIC 8,2 leaves 6, sign and point included, with at most 2
  // decimals: "-12.34" just fits and "1234.56" is one too long.
  static const std::vector<FieldSpec> specs = {
      {PDB_TEXT, 12, 2},     {PDB_DOUBLE, 18, 18}, {PDB_FLOAT, 0, 0},  {PDB_LONG, 0, 0}, {PDB_SMALLINT, 0, 0},
      {PDB_TIMESTAMP, 0, 0}, {PDB_TIME, 0, 0},     {PDB_DATE, 0, 0},   {PDB_CHAR, 0, 0}, {PDB_BOOLEAN, 0, 0},
      {PDB_NUMERIC, 8, 2},   {PDB_ULONG, 0, 0},    {PDB_USHORT, 0, 0}, {PDB_BYTE, 0, 0},
  };
  return specs;
}

// Both Expected and CellAnySize branch on this, so a type listed here gets whole-number cells and
// the whole-number model together. PDB_CHAR is a signed 8-bit number here, not text.
inline bool IsWholeType(unsigned type) {
  switch (type) {
    case PDB_LONG:
    case PDB_SMALLINT:
    case PDB_CHAR:
    case PDB_ULONG:
    case PDB_USHORT:
    case PDB_BYTE: return true;
    default: return false;
  }
}

// Valid UTF-8 (as the generators make it) to code points.
inline std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2,
    // 3 and 4. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

using platform::AppendUtf8;

inline bool AllDigits(const std::string& s, size_t from = 0, size_t to = std::string::npos) {
  to = std::min(to, s.size());
  // An empty range is no number. This is what refuses "-" as a whole number and "1e" as a real
  // one.
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// -?(digits[.digits]|.digits), the one rule's decimal form.
inline bool IsDecimal(const std::string& s) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-" and
  // "." do not.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  return digits > 0 && i == s.size();
}

// Stores v in the width of its type. The conversion to unsigned works modulo 2^64, which gives
// negatives their two's complement form: -1 becomes 0xFFFF for a SMALLINT and 0xFF for a CHAR.
inline Bytes LowBits(unsigned type, Int128 v) {
  const auto u = static_cast<unsigned long long>(v);
  switch (type) {
    case PDB_LONG:
    case PDB_ULONG: return testing_pdb::U32(static_cast<unsigned long>(u & 0xFFFFFFFF));
    case PDB_SMALLINT:
    case PDB_USHORT: return testing_pdb::U16(static_cast<unsigned>(u & 0xFFFF));
    default: return testing_pdb::U8(static_cast<unsigned>(u & 0xFF));
  }
}

inline std::optional<Bytes> WholeValue(unsigned type, const std::string& cell, Entry entry) {
  // An empty cell is stored as zero here and in RealValue, whereas dates, times and booleans
  // refuse it.
  if (cell.empty()) return LowBits(type, 0);
  const bool negative = cell[0] == '-';
  if (!AllDigits(cell, negative ? 1 : 0)) return std::nullopt;
  std::string digits = cell.substr(negative ? 1 : 0);
  // Leading zeros go first so that the length test below measures the size of the number and not
  // its spelling. For "000" the search finds nothing, min turns that into the whole length, and
  // the empty rest counts as 0.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  // Also keeps the sum below from overflowing: 20 digits stay under 10^20, far within 128 bits.
  if (digits.size() > 20) return std::nullopt;  // beyond every range
  Int128 v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  if (negative) v = -v;
  // The unsigned types leave low at 0 and so refuse negatives, though "-0" passes because its
  // value is 0.
  Int128 low = 0, high = 0;
  switch (type) {
    case PDB_CHAR: low = -128, high = 127; break;
    case PDB_SMALLINT: low = -32768, high = 32767; break;
    // The lowest LONG is the one value on which the two entries differ in this model.
    case PDB_LONG: low = entry == Entry::kImport ? -2147483648LL : -2147483647LL, high = 2147483647; break;
    case PDB_BYTE: high = 255; break;
    case PDB_USHORT: high = 65535; break;
    default: high = 4294967295LL; break;  // ULONG
  }
  if (v < low || v > high) return std::nullopt;
  return LowBits(type, v);
}

inline std::optional<Bytes> RealValue(unsigned type, const std::string& cell) {
  double d = 0;
  // The spelling must match exactly: "Inf" and "infinity" fall through to IsDecimal, which refuses
  // them.
  if (cell == "inf" || cell == "-inf") {
    d = cell[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  } else if (cell == "nan" || cell == "-nan") {
    // The sign of a NaN is set by copysign because it shows only in the stored bytes, not in a
    // comparison.
    d = std::copysign(std::nan(""), cell[0] == '-' ? -1.0 : 1.0);
  } else if (!cell.empty()) {
    const size_t e = cell.find_first_of("eE");
    const std::string mantissa = cell.substr(0, e);
    if (!IsDecimal(mantissa)) return std::nullopt;
    if (e != std::string::npos) {
      // Skips the e and at most one sign, the bracket adding 1 when a sign is there. In "1e+5" the
      // e is at 1 and the digits start at 3.
      const size_t from = e + 1 + (e + 1 < cell.size() && (cell[e + 1] == '+' || cell[e + 1] == '-'));
      if (!AllDigits(cell, from)) return std::nullopt;
    }
    // The shape has been checked by now, so the other forms strtod takes, such as hexadecimal or
    // leading blanks, do not get this far.
    d = std::strtod(cell.c_str(), nullptr);
    // The range is judged in the width the field keeps: "3.5e38" is a fine DOUBLE but becomes
    // infinite as a FLOAT and is refused there.
    const double held = type == PDB_FLOAT ? static_cast<double>(static_cast<float>(d)) : d;
    if (std::isinf(held)) return std::nullopt;
    // A number that rounds away to zero is refused, but a written zero is not. "7e-46" is lost in
    // a FLOAT and held by a DOUBLE, while "0e999" is plain zero in both.
    if (held == 0 && mantissa.find_first_of("123456789") != std::string::npos) return std::nullopt;
  }
  if (type == PDB_FLOAT) return testing_pdb::Float(static_cast<float>(d));
  return testing_pdb::Double(d);
}

inline bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
inline bool IsCalendarDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it is used as an index into kDays. February gains a day in leap
  // years, so 2020-02-29 passes and 2021-02-29 does not.
  return m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1] + (m == 2 && IsLeap(y));
}

// Splits text at the separators into numbers of the given digit counts
// (min, max each); nullopt when it has not that shape.
inline std::optional<std::vector<int>> Parts(const std::string& text, const std::string& separators, int minDigits,
                                             int maxDigits, int firstMin, int firstMax) {
  std::vector<int> parts;
  size_t pos = 0;
  for (size_t k = 0; k <= separators.size(); ++k) {
    if (k > 0) {
      const char sep = separators[k - 1];
      // Where a blank is expected a T is taken too, as in 2020-01-02T10:30:00. Digits beyond the
      // allowed count also end here: "20000-01-01" stops after 2000 and finds a 0 in place of the
      // dash.
      if (pos >= text.size() || !(text[pos] == sep || (sep == ' ' && text[pos] == 'T'))) return std::nullopt;
      ++pos;
    }
    size_t n = 0;
    int v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
           n < static_cast<size_t>(k == 0 ? firstMax : maxDigits)) {
      v = v * 10 + (text[pos++] - '0');
      ++n;
    }
    if (n < static_cast<size_t>(k == 0 ? firstMin : minDigits)) return std::nullopt;
    parts.push_back(v);
  }
  // Text left over after the last part is refused, so "09:05:00" is no time.
  if (pos != text.size()) return std::nullopt;
  return parts;
}

// Dates, times and date/times: the same calendar and clock for every entry.
inline std::optional<Bytes> DateValue(const std::string& cell) {
  auto p = Parts(cell, "--", 2, 2, 4, 4);
  if (!p) return std::nullopt;
  const int y = (*p)[0], m = (*p)[1], d = (*p)[2];
  if (y < 1904 || y > 2031 || !IsCalendarDate(y, m, d)) return std::nullopt;
  // Packs the date as 7 bits of year since 1904, 4 of month and 5 of day, which is why the years
  // end at 2031 (127). 2024-03-15 gives 120 * 512 + 3 * 32 + 15 = 61551.
  return testing_pdb::U16(static_cast<unsigned>((y - 1904) * 512 + m * 32 + d));
}

inline std::optional<Bytes> TimeValue(const std::string& cell) {
  if (auto p = Parts(cell, ":", 2, 2, 2, 2); p && (*p)[0] <= 23 && (*p)[1] <= 59) {
    return Bytes{static_cast<unsigned char>((*p)[0]), static_cast<unsigned char>((*p)[1])};
  }
  return std::nullopt;
}

inline std::optional<Bytes> TimestampValue(const std::string& cell) {
  // The form with seconds is tried first, then the one without, whose five parts are filled up
  // with a zero second. A date alone fits neither and is refused.
  std::optional<std::vector<int>> p = Parts(cell, "-- ::", 2, 2, 4, 4);
  if (!p) p = Parts(cell, "-- :", 2, 2, 4, 4);
  if (!p) return std::nullopt;
  p->resize(6, 0);
  const auto& v = *p;
  // DATE's limit of 1904 to 2031 does not hold here: 1601-01-01 00:00 is a valid date and time.
  if (!IsCalendarDate(v[0], v[1], v[2]) || v[3] > 23 || v[4] > 59 || v[5] > 59) return std::nullopt;
  // Before the year 100 the display cannot show a date and time.
  if (v[0] < 100) return std::nullopt;
  return testing_pdb::Timestamp(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// TEXT and NUMERIC: one byte a character, a line break (CR LF, LF or CR
// alone) counted as the editor's two characters and stored as LF.
inline std::optional<Bytes> TextValue(const FieldSpec& f, const std::string& cell) {
  std::string stored;
  size_t len = 0;
  // Lengths are counted in characters, not UTF-8 bytes: an e with an acute accent takes two bytes
  // in the cell but one place in the field, stored as 0xE9.
  const std::u32string cps = CodePoints(cell);
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    if (cp > 0xFF || cp == 0) return std::nullopt;
    if (cp == '\r' || cp == '\n') {
      // Steps over the LF of a CR LF pair so that it counts as one break. "a", CR LF, "b" has
      // length 4 and is stored as three bytes.
      if (cp == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
      stored += '\n';
      len += 2;
      continue;
    }
    stored += static_cast<char>(cp);
    ++len;
  }
  // Compared as signed numbers, so a scale above the size would give a negative limit instead of
  // wrapping to a huge one.
  if (static_cast<long>(len) > static_cast<long>(f.size) - static_cast<long>(f.scale)) return std::nullopt;
  // An empty NUMERIC skips the number check and is stored as empty text, not as zero.
  if (f.type == PDB_NUMERIC && !cell.empty()) {
    if (!IsDecimal(cell)) return std::nullopt;
    const size_t point = cell.find('.');
    // The characters after the point are the decimals: "1.234" has 5 - 1 - 1 = 3 and is refused at
    // scale 2.
    if (point != std::string::npos && cell.size() - point - 1 > f.scale) return std::nullopt;
  }
  return testing_pdb::Text(stored);
}

// The bytes a field stores for cell, or nullopt when the entry refuses it.
inline std::optional<Bytes> Expected(const FieldSpec& f, const std::string& cell, Entry entry) {
  if (IsWholeType(f.type)) return WholeValue(f.type, cell, entry);
  switch (f.type) {
    case PDB_TEXT:
    case PDB_NUMERIC: return TextValue(f, cell);
    case PDB_DOUBLE:
    case PDB_FLOAT: return RealValue(f.type, cell);
    case PDB_BOOLEAN: {
      std::string upper = cell;
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which bytes above 0x7F can be in a plain char.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "TRUE" || upper == "1") return testing_pdb::U8(1);
      if (upper == "FALSE" || upper == "0") return testing_pdb::U8(0);
      return std::nullopt;
    }
    case PDB_DATE: return DateValue(cell);
    case PDB_TIME: return TimeValue(cell);
    case PDB_TIMESTAMP: return TimestampValue(cell);
    default: return std::nullopt;
  }
}

// ---- Generators ----

// Decimal text of v.
inline std::string Decimal(UInt128 v) {
  if (v == 0) return "0";
  std::string s;
  // Digits come out lowest first, so each goes in at the front. Zero would leave the loop with no
  // text, hence the case above.
  for (; v; v /= 10) s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
  return s;
}

// Whole numbers: every range limit and the powers of two where 64-bit
// arithmetic wraps, each give or take 2, with either sign and perhaps
// leading zeros; digit strings of up to 40 digits; forms no number has.
inline rc::Gen<std::string> WholeCell() {
  // The shifts by 64 and 65 below need a 128-bit operand; on a 64-bit one they would be undefined.
  const UInt128 one = 1;
  // The limits past 2^64 look harmless once cut to 64 bits: 2^64 + 255 turns into 255, which fits
  // a BYTE, yet the model refuses it by its full value.
  const std::vector<UInt128> limits = {0,
                                       1,
                                       127,
                                       128,
                                       255,
                                       32767,
                                       32768,
                                       65535,
                                       2147483647,
                                       2147483648U,
                                       4294967295U,
                                       one << 62,
                                       one << 63,
                                       (one << 64) - 1,
                                       one << 64,
                                       (one << 64) + 255,
                                       (one << 65) + 1};
  auto nearLimit = rc::gen::apply(
      [](UInt128 limit, int delta, bool negative, int zeros) {
        // Stops at 0 where the subtraction would wrap, as for limit 1 and delta -2. Otherwise a
        // negative delta turns unsigned and still subtracts, since the sum is modulo 2^128.
        const UInt128 v = delta < 0 && limit < static_cast<unsigned>(-delta) ? 0 : limit + delta;
        return std::string(negative ? "-" : "") + std::string(static_cast<size_t>(zeros), '0') + Decimal(v);
      },
      rc::gen::elementOf(limits), rc::gen::inRange(-2, 3), rc::gen::arbitrary<bool>(),
      rc::gen::weightedOneOf<int>({{6, rc::gen::just(0)}, {1, rc::gen::inRange(1, 25)}}));
  auto digits =
      rc::gen::apply([](bool negative, std::string ds) { return std::string(negative ? "-" : "") + ds; },
                     rc::gen::arbitrary<bool>(), rc::gen::mapcat(rc::gen::inRange<size_t>(1, 41), [](size_t n) {
                       // The length is drawn first and the digits after it, so long strings are as
                       // likely as short ones. inRange leaves out its upper end, hence '9' + 1.
                       return rc::gen::container<std::string>(n, rc::gen::inRange('0', static_cast<char>('9' + 1)));
                     }));
  // The empty cell is the exception in this list, as the model stores it as zero; the others are
  // refused.
  auto junk =
      rc::gen::element<std::string>("", "abc", "12abc", " 5", "5 ", "+5", "1.0", "1e3", "-", "--5", "0x10", "1,5");
  return rc::gen::weightedOneOf<std::string>({{6, nearLimit}, {3, digits}, {1, junk}});
}

// Real numbers: the edges of double and float (subnormals, the largest,
// beyond), infinities, NaNs and negative zero, random doubles written
// shortest or long, huge exponents, and forms no number has.
inline rc::Gen<std::string> RealCell() {
  auto edges = rc::gen::element<std::string>(
      "", "0", "-0", "inf", "-inf", "nan", "-nan", "4.9e-324", "2.5e-324", "2e-324", "1e-320",
      "2.2250738585072014e-308", "1.7976931348623157e308", "1.8e308", "1e309", "-1e309", "3.4028235e38", "3.5e38",
      "1.4e-45", "7e-46", "1e-46", "1.175494e-38", "0e999", "1e-999", "16777217", "9007199254740993");
  auto random = rc::gen::apply(
      [](uint64_t bits, bool shortest) {
        // Random bits read as a double spread over all exponents, where a random number from a
        // range would rarely be tiny. Infinities and NaNs are replaced because edges spells them
        // out.
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) d = 1.5;
        char buf[64];
        // 17 significant digits bring back the same double when read; 6 usually give a nearby one.
        std::snprintf(buf, sizeof buf, shortest ? "%.6g" : "%.17g", d);
        return std::string(buf);
      },
      rc::gen::arbitrary<uint64_t>(), rc::gen::arbitrary<bool>());
  // Exponents from -420 to 419 pass both ends of double's range, and mantissa 0 gives zeros that
  // must be kept at any exponent.
  auto scientific = rc::gen::apply(
      [](bool negative, int mantissa, int exponent) {
        return std::string(negative ? "-" : "") + std::to_string(mantissa) + "e" + std::to_string(exponent);
      },
      rc::gen::arbitrary<bool>(), rc::gen::inRange(0, 100), rc::gen::inRange(-420, 420));
  auto junk =
      rc::gen::element<std::string>("abc", "1,5", "+5", " 5", "1e", "Inf", "infinity", "0x10", "1.2.3", "-", ".");
  return rc::gen::weightedOneOf<std::string>({{4, edges}, {3, random}, {2, scientific}, {1, junk}});
}

// Texts: every byte 1-255, characters beyond U+00FF, CR, LF, CR LF, NUL,
// and lengths around the field's limit.
inline rc::Gen<std::string> TextCell(unsigned limit) {
  auto piece = rc::gen::weightedOneOf<std::string>({
      {4, rc::gen::map(rc::gen::inRange(0x20, 0x7F), [](int c) { return std::string(1, static_cast<char>(c)); })},
      {2, rc::gen::map(rc::gen::inRange(1, 256),
                       [](int c) {
                         std::string s;
                         // Values from 128 up become two UTF-8 bytes, so the cell stays valid
                         // UTF-8 as CodePoints requires.
                         AppendUtf8(s, static_cast<char32_t>(c));
                         return s;
                       })},
      {1, rc::gen::element<std::string>("\r", "\n", "\r\n", std::string(1, '\0'))},
      {1, rc::gen::map(rc::gen::element<int>(0x100, 0x152, 0x3A9, 0x20AC, 0xFFFD, 0x1F600),
                       [](int c) {
                         std::string s;
                         AppendUtf8(s, static_cast<char32_t>(c));
                         return s;
                       })},
  });
  // Draws from 0 to limit + 3 pieces. A line break counts as two characters, so a cell can pass
  // the limit with fewer pieces than that.
  auto pieces = rc::gen::apply(
      [](std::vector<std::string> ps) {
        std::string s;
        for (const std::string& p : ps) s += p;
        return s;
      },
      rc::gen::mapcat(rc::gen::inRange<size_t>(0, limit + 4),
                      [piece](size_t n) { return rc::gen::container<std::vector<std::string>>(n, piece); }));
  // Makes lengths limit - 1, limit and limit + 1, of which the last is refused. limit must be at
  // least 1, or the length could go negative.
  auto atLimit = rc::gen::map(rc::gen::inRange<int>(-1, 2), [limit](int d) {
    return std::string(static_cast<size_t>(static_cast<int>(limit) + d), 'x');
  });
  return rc::gen::weightedOneOf<std::string>({{5, pieces}, {1, atLimit}, {1, rc::gen::just(std::string())}});
}

inline rc::Gen<std::string> NumericCell(unsigned limit) {
  auto decimal = rc::gen::apply(
      [](bool negative, int whole, int fraction, bool point) {
        std::string s = negative ? "-" : "";
        // -1 stands for a part left out, which yields forms such as ".5", "12." and a bare "-".
        // Fractions of up to four digits cross a scale of 2.
        if (whole >= 0) s += std::to_string(whole);
        if (point) s += "." + (fraction >= 0 ? std::to_string(fraction) : std::string());
        return s;
      },
      rc::gen::arbitrary<bool>(), rc::gen::inRange(-1, 100000), rc::gen::inRange(-1, 10000),
      rc::gen::arbitrary<bool>());
  auto junk = rc::gen::element<std::string>("abc", "1,5", "+1", " 1", "1e5", "-", ".", "1.2.3", "12abc", "1.234");
  return rc::gen::weightedOneOf<std::string>({{5, decimal}, {1, junk}, {1, TextCell(limit)}});
}

// Passes all six numbers whatever fmt uses; printf ignores the surplus, so one helper serves two,
// three, five or six fields. fmt may hold int conversions alone.
inline std::string Format(const char* fmt, int a, int b, int c = 0, int d = 0, int e = 0, int f = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
  return buf;
}

inline rc::Gen<int> Year() {
  // Half the years sit at the edges the model tests, 100 for date/times and 1904 and 2031 for
  // dates. The rest lie within DATE's range, so that valid dates are common.
  return rc::gen::weightedOneOf<int>({{2, rc::gen::element(0, 1, 99, 100, 101, 1601, 1903, 1904, 2031, 2032, 9999)},
                                      {2, rc::gen::inRange(1904, 2032)}});
}

inline rc::Gen<std::string> DateCell() {
  // Months up to 16 and days up to 32 are the first to spill into the next field when packed:
  // month 16 of 2000 would give the same bits as month 0 of 2001.
  auto date = rc::gen::apply([](int y, int m, int d) { return Format("%04d-%02d-%02d", y, m, d); }, Year(),
                             rc::gen::inRange(0, 17), rc::gen::inRange(0, 33));
  return rc::gen::weightedOneOf<std::string>({{8, date},
                                              {1, rc::gen::just(std::string())},
                                              {1, rc::gen::element<std::string>("2000-1-1", "20000-01-01", "today", "2020-02-30", "2021-02-29")}});
}

inline rc::Gen<std::string> TimeCell() {
  // 256 would turn into 0 if cut to one byte. %02d sets a least width, so it is written with all
  // three digits and the model refuses it.
  auto time =
      rc::gen::apply([](int h, int m) { return Format("%02d:%02d", h, m); },
                     rc::gen::weightedOneOf<int>({{4, rc::gen::inRange(0, 26)}, {1, rc::gen::element(99, 255, 256)}}),
                     rc::gen::weightedOneOf<int>({{4, rc::gen::inRange(0, 62)}, {1, rc::gen::element(99, 255, 256)}}));
  return rc::gen::weightedOneOf<std::string>(
      {{8, time}, {1, rc::gen::just(std::string())}, {1, rc::gen::element<std::string>("9:05", "09:05:00", "noon", "24:00", "23:60")}});
}

inline rc::Gen<std::string> TimestampCell() {
  auto stamp = rc::gen::apply(
      [](int y, int mo, int d, int h, int mi, int s, int form) {
        // The third form has no seconds, so s is drawn but not shown and the model takes it as 0.
        const char* fmt = form == 0   ? "%04d-%02d-%02d %02d:%02d:%02d"
                          : form == 1 ? "%04d-%02d-%02dT%02d:%02d:%02d"
                                      : "%04d-%02d-%02d %02d:%02d";
        return Format(fmt, y, mo, d, h, mi, s);
      },
      Year(), rc::gen::inRange(0, 14), rc::gen::inRange(0, 33), rc::gen::inRange(0, 25), rc::gen::inRange(0, 61),
      rc::gen::inRange(0, 61), rc::gen::inRange(0, 3));
  return rc::gen::weightedOneOf<std::string>(
      {{8, stamp}, {1, rc::gen::just(std::string())}, {1, rc::gen::element<std::string>("2000-01-01", "now", "2020-02-30 10:00", "2020-01-01 24:00")}});
}

inline rc::Gen<std::string> BooleanCell() {
  // Case does not matter to the model but blanks do: "False" is accepted, "TRUE " is refused.
  return rc::gen::element<std::string>("TRUE", "true", "FALSE", "False", "1", "0", "", "2", "yes", "T", "TRUE ");
}

// A cell for a field of spec f. At every size: RapidCheck scales ranges
// with the size, which would keep the far limits out of small runs.
inline rc::Gen<std::string> CellAnySize(const FieldSpec& f);
inline rc::Gen<std::string> CellFor(const FieldSpec& f) {
  // The empty cell, which every type reads in its own way, comes often.
  return rc::gen::resize(100,
                         rc::gen::weightedOneOf<std::string>({{1, rc::gen::just(std::string())}, {6, CellAnySize(f)}}));
}
inline rc::Gen<std::string> CellAnySize(const FieldSpec& f) {
  if (IsWholeType(f.type)) return WholeCell();
  switch (f.type) {
    // The same size - scale that TextValue checks against, so the lengths made here fall on both
    // sides of its limit.
    case PDB_TEXT: return TextCell(f.size - f.scale);
    case PDB_NUMERIC: return NumericCell(f.size - f.scale);
    case PDB_DOUBLE:
    case PDB_FLOAT: return RealCell();
    case PDB_BOOLEAN: return BooleanCell();
    case PDB_DATE: return DateCell();
    case PDB_TIME: return TimeCell();
    default: return TimestampCell();
  }
}

// A CSV field holding cell, always quoted.
inline std::string CsvField(const std::string& cell) {
  // Quotes inside are doubled and all else, commas and line breaks included, is copied as it is:
  // a"b becomes "a""b".
  std::string out = "\"";
  for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The commands of a case, in the order they ran, for a failure report.
template <typename Commands>
std::string ShownCommands(const Commands& commands) {
  std::ostringstream shown;
  for (const auto& c : commands) {
    // The elements must be pointers, or act like them, to objects with a show that writes to a
    // stream.
    c->show(shown);
    shown << "; ";
  }
  return shown.str();
}

// cell shown readably in a failure report.
inline std::string Show(const std::string& cell) {
  // The quote and the backslash are escaped as well, so different cells never look alike. Bytes
  // are shown one by one, a two-byte UTF-8 character as two \x codes. The unsigned loop variable
  // keeps high bytes at two hex digits.
  std::string out = "\"";
  for (unsigned char c : cell) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace model
