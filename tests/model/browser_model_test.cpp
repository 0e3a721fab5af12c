// The record browser against a model, on the headless device: random
// sequences of Sort by Column, Delete, Modify and Add at random places in the
// order shown, Undo, Change View, Filter on the Name field, clearing it and
// Count Values on Name with Enter or Back, on the models' table and a NUMERIC
// field. The model's view order is a stable sort of its records by the
// sorted field's type, restricted to the records it shows: those that met
// the filter when it was set, and those added or changed (or taken back by
// Undo) since; the file is never reordered.
// After every command the file holds the model's records, the grid shows them
// in the model's order, and the record the model says is current is current
// (in the form, its strip says "Record N of M"). The file starts with
// entries of their own attribute and unique-ID bytes, header dates and a
// sort-info block, and after every command is whole as the model makes it:
// an undone delete puts its entry's bytes back, nothing else moves.
//
// The browser holds the file while it runs, so the whole sequence is one key
// script: each command queues its keys and a step that checks it and queues
// the next command, as the browser's modal loop reaches it.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <cmath>
#include <functional>

#include "app/quorva_app.h"
#include "cli/every_type.h"
#include "browse/view_dlg.h"
#include "model_support.h"
#include "platform/core/datetime.h"
#include "platform/ui/desktop.h"
#include "platform/ui/headless_device.h"
#include "support/test_device.h"
#include "support/test_launcher.h"
#include "support/test_registry.h"

using namespace model;
using testing_pdb::Record;

namespace {


using Row = std::vector<Bytes>;

// The models' table and a NUMERIC field, which only the seed rows fill.
const std::vector<FieldSpec> kShown = [] {
  std::vector<FieldSpec> fields = kFields;
  fields.push_back({PDB_NUMERIC, 10, 2});
  return fields;
}();
const std::vector<std::string> kShownNames = [] {
  std::vector<std::string> names = kNames;
  names.push_back("Qty");
  return names;
}();

// ---- The model ----

// What a record sorts by: numbers (a date, time or date/time as its parts in
// order, a NUMERIC text as the number it starts with), or a text folded as
// Find folds it. NaN after every number.
struct SortKey {
  bool nan = false;
  std::vector<double> numbers;
  Bytes text;
};

unsigned Word(const Bytes& b, size_t at) { return static_cast<unsigned>(b[at] << 8 | b[at + 1]); }

SortKey KeyOf(unsigned type, const Bytes& v) {
  SortKey key;
  switch (type) {
    case PDB_TEXT:
      for (size_t i = 0; i + 1 < v.size(); ++i) {
        const unsigned char c = v[i];
        const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        key.text.push_back(static_cast<unsigned char>(upper ? c + 32 : c));
      }
      break;
    case PDB_NUMERIC: {
      const double d = std::strtod(reinterpret_cast<const char*>(v.data()), nullptr);
      key.nan = std::isnan(d);
      key.numbers = {key.nan ? 0 : d};
      break;
    }
    case PDB_DOUBLE: {
      unsigned long long bits = 0;
      for (unsigned char c : v) bits = bits << 8 | c;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      key.nan = std::isnan(d);
      key.numbers = {key.nan ? 0 : d};
      break;
    }
    case PDB_BOOLEAN: key.numbers = {static_cast<double>(v[0])}; break;
    case PDB_DATE: key.numbers = {static_cast<double>(Word(v, 0))}; break;  // year, month, day in falling bits
    case PDB_TIME: key.numbers = {static_cast<double>(v[0]), static_cast<double>(v[1])}; break;
    default:
      for (size_t at = 0; at < 12; at += 2) key.numbers.push_back(Word(v, at));
      break;
  }
  return key;
}

bool Less(const SortKey& a, const SortKey& b) {
  if (a.nan != b.nan) return b.nan;
  if (a.numbers != b.numbers) return a.numbers < b.numbers;
  return a.text < b.text;
}

struct BrowserModel {
  std::vector<Row> rows;  // the file's records, in file order
  std::vector<DWORD> tags;  // each record's entry: attribute and unique-ID bytes
  int sortField = -1;     // -1: the file's order
  bool descending = false;
  int current = -1;  // the current record's number from 0; -1 for none
  int field = 0;
  bool form = false;  // the one-record form is shown, not the grid
  struct Change {
    enum Kind { kAdd, kModify, kDelete } kind;
    size_t record;
    Row before;
    DWORD tag = 0;  // kDelete: the entry's bytes
  };
  std::vector<Change> history;
  size_t boxes = 0;  // message boxes shown so far
  std::vector<bool> shown;  // per record: the grid shows it
  // The filter's conditions as the strip names them (empty: none), and the
  // first, which Filter's dialog shows again.
  std::vector<std::string> filter;
  struct Match {
    std::string text;  // UTF-8
    bool caseSensitive = false, begin = false, word = false;
    bool exact = false;
  };
  Match first;

  // The record numbers in the order shown.
  std::vector<size_t> Order() const {
    std::vector<size_t> order;
    for (size_t i = 0; i < rows.size(); ++i)
      if (shown[i]) order.push_back(i);
    if (sortField < 0) return order;
    const unsigned type = kShown[static_cast<size_t>(sortField)].type;
    std::vector<SortKey> keys;
    for (const Row& r : rows) keys.push_back(KeyOf(type, r[static_cast<size_t>(sortField)]));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return descending ? Less(keys[b], keys[a]) : Less(keys[a], keys[b]);
    });
    return order;
  }
  size_t PositionOf(size_t record) const {
    const std::vector<size_t> order = Order();
    return static_cast<size_t>(std::find(order.begin(), order.end(), record) - order.begin());
  }
  // The record shown at position row, the last one when row is past the end.
  int RecordAtOrLast(size_t row) const {
    const std::vector<size_t> order = Order();
    if (order.empty()) return -1;
    return static_cast<int>(order[std::min(row, order.size() - 1)]);
  }
  // Record r's Name as its display text: the Latin-1 bytes before the NUL.
  std::string Name(size_t r) const {
    std::string name;
    const Bytes& v = rows[r][0];
    for (size_t i = 0; i + 1 < v.size(); ++i) AppendUtf8(name, v[i]);
    return name;
  }
  // Find's matching: the first occurrence, in one letter case unless case
  // sensitive, at the start for begin-with, followed by a blank or the end
  // for whole-word.
  static bool Matches(const std::string& value, const Match& m) {
    auto fold = [&](const std::string& utf8) {
      std::u16string t = CString::FromUtf8(utf8).str();
      if (!m.caseSensitive)
        for (char16_t& c : t)
          if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
      return t;
    };
    const std::u16string v = fold(value), p = fold(m.text);
    if (m.exact) return CString::FromUtf8(value) == CString::FromUtf8(m.text);
    const size_t at = v.find(p);
    if (at == std::u16string::npos || (m.begin && at != 0)) return false;
    return !m.word || at + p.size() == v.size() || v[at + p.size()] == u' ';
  }
  std::string Strip() const {
    std::string strip = "Filter: ";
    for (size_t i = 0; i < filter.size(); ++i) strip += (i ? " + " : "") + filter[i];
    return strip + " \xE2\x80\x94 " + std::to_string(Order().size()) + " of " + std::to_string(rows.size());
  }

};

// ---- The browser ----

struct Browser {
  TestDevice files{NoSyncFileSystem::Get()};
  TestRegistry registry;
  RecordingLauncher launcher;
  CQuorvaApp app;
  ui::HeadlessDevice dev{100, 16};
  ui::Desktop desktop{dev};
  std::string path = files.Documents("t.pdb");
  Bytes start;  // the file as the browser opened it
  BrowserModel model;
  CViewDlg* dlg = nullptr;

  // The keys that make the record shown at position row current, field 0.
  void GoToPosition(size_t row) {
    dev.Key('4');  // First Record
    for (size_t i = 0; i < row; ++i) dev.Key(model.form ? VK_RIGHT : VK_DOWN);
  }
};

void CheckBrowser(Browser& b) {
  const BrowserModel& m = b.model;
  std::vector<Bytes> expected;
  for (const Row& row : m.rows) expected.push_back(Record(row));
  const Bytes file = ReadFileBytes(b.path);
  RC_ASSERT(testing_pdb::RecordsOf(file) == expected);
  RC_ASSERT(file == testing_pdb::Relaid(b.start, expected, m.tags));
  RC_ASSERT(b.dev.MessageBoxes().size() == m.boxes);
  // The grid (shown or not) holds the records in the model's order.
  CViewDlg& dlg = *b.dlg;
  CPDBDatabase& db = b.app.m_database;
  const std::vector<size_t> order = m.Order();
  RC_ASSERT(dlg.m_grid.GetItemCount() == static_cast<int>(order.size()));
  for (size_t row = 0; row < order.size(); ++row) {
    const DWORD offset = db.GetRecordOffset(static_cast<WORD>(order[row]));
    for (WORD f = 0; f < kShown.size(); ++f) {
      // Rows filled when the browser opens keep their blanks, rows filled
      // again after a change are trimmed: compare without them.
      CString text = db.GetFieldText(offset, f, FieldText::kShort), shown = dlg.m_grid.GetItemText(static_cast<int>(row), f);
      text.Trim();
      shown.Trim();
      RC_ASSERT(shown == text);
    }
  }
  for (WORD f = 0; f < kShown.size(); ++f) {
    std::string heading = kShownNames[f];
    if (f == m.sortField) heading += m.descending ? " \xE2\x96\xBC" : " \xE2\x96\xB2";
    RC_ASSERT(dlg.m_grid.GetColumnHeading(f).ToUtf8() == heading);
  }
  int field = -1;
  const int current = dlg.GetCurrentPosition(field);
  RC_LOG() << "current " << current << " field " << field << ", model " << m.current << " field " << m.field << "\n";
  RC_ASSERT(current == m.current);
  if (m.current >= 0) RC_ASSERT(field == m.field);
  if (!m.filter.empty()) {
    std::string strip = m.Strip();
    if (m.form && m.current >= 0) strip += " : Record " + std::to_string(m.current + 1);
    RC_LOG() << "strip " << dlg.m_fieldHeader.m_strText.ToUtf8() << ", model " << strip << "\n";
    RC_ASSERT(dlg.m_fieldHeader.m_strText.ToUtf8() == strip);
  }
  if (m.form) {
    if (m.filter.empty()) {
      const std::string strip = "t : Record " + std::to_string(m.current + 1) + " of " + std::to_string(m.rows.size());
      RC_ASSERT(dlg.m_fieldHeader.m_strText.ToUtf8() == strip);
    }
  } else if (m.current >= 0) {
    RC_ASSERT(dlg.m_grid.m_nCurrentRow == static_cast<int>(m.PositionOf(static_cast<size_t>(m.current))));
  }
}

// ---- The commands ----

// The model takes no part in generating commands: a place is drawn as a
// number that the run takes modulo the records there are then.
struct Plan {};

struct BrowserCommand : rc::state::Command<Plan, Browser> {
  void run(const Plan&, Browser&) const override {}
  // Queues the command's keys and updates b.model to what must follow.
  virtual void Press(Browser& b) const = 0;
  // Checks the browser against b.model once the keys are through.
  virtual void Check(Browser& b) const { CheckBrowser(b); }
};

struct SortColumn : BrowserCommand {
  size_t field = *rc::gen::inRange<size_t>(0, kShown.size());
  SortColumn() = default;
  explicit SortColumn(size_t f) : field(f) {}
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    if (m.current < 0) return;  // with no record there is no current column to go to
    if (m.form) {
      for (int f = m.field; f < static_cast<int>(field); ++f) b.dev.Key(VK_DOWN);
      for (int f = m.field; f > static_cast<int>(field); --f) b.dev.Key(VK_UP);
    } else {
      for (size_t f = 0; f < kShown.size(); ++f) b.dev.Key(VK_LEFT);
      for (size_t f = 0; f < field; ++f) b.dev.Key(VK_RIGHT);
    }
    b.dev.Key('O');
    m.field = static_cast<int>(field);
    if (m.sortField != static_cast<int>(field)) {
      m.sortField = static_cast<int>(field);
      m.descending = false;
    } else if (!m.descending) {
      m.descending = true;
    } else {
      m.sortField = -1;
      m.descending = false;
    }
  }
  void show(std::ostream& os) const override { os << "sort by " << kShownNames[field]; }
};

struct DeleteShown : BrowserCommand {
  size_t place = *rc::gen::inRange<size_t>(0, 1000);
  DeleteShown() = default;
  explicit DeleteShown(size_t p) : place(p) {}
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    const std::vector<size_t> order = m.Order();
    if (order.empty()) {
      b.dev.Key('3');  // nothing to delete: no question
      return;
    }
    const size_t row = place % order.size();
    b.GoToPosition(row);
    b.dev.Answer(IDYES).Key('3');
    const size_t record = order[row];
    m.history.push_back({BrowserModel::Change::kDelete, record, m.rows[record], m.tags[record]});
    m.rows.erase(m.rows.begin() + static_cast<std::ptrdiff_t>(record));
    m.tags.erase(m.tags.begin() + static_cast<std::ptrdiff_t>(record));
    m.shown.erase(m.shown.begin() + static_cast<std::ptrdiff_t>(record));
    m.current = m.RecordAtOrLast(row);  // the next one shown takes its place
    m.field = 0;
    m.boxes += 1;
  }
  void show(std::ostream& os) const override { os << "delete the record shown at place " << place; }
};

// Texts a Name editor takes or refuses: letters in both cases (Latin-1
// ones too), digits, blanks, and now and then a character no byte holds.
rc::Gen<std::string> NameText() {
  return rc::gen::map(rc::gen::container<std::vector<int>>(rc::gen::weightedOneOf<int>({
                          {6, rc::gen::element<int>('a', 'A', 'b', 'B', 'z', ' ', '0', '9')},
                          {2, rc::gen::element<int>(0xE9, 0xC9, 0xE0, 0xC0, 0xD7, 0xF7, 0xFF, 0xDF)},
                          {1, rc::gen::inRange(0x21, 0x7F)},
                          {1, rc::gen::element<int>(0x3A9)},
                      })),
                      [](const std::vector<int>& cps) {
                        std::string s;
                        for (size_t i = 0; i < cps.size() && i < 8; ++i) AppendUtf8(s, static_cast<char32_t>(cps[i]));
                        return s;
                      });
}

// Texts a number editor lets through (digits, '-' and '.'): numbers, and
// forms no number has.
rc::Gen<std::string> PriceText() {
  return rc::gen::weightedOneOf<std::string>({
      {6, rc::gen::map(rc::gen::inRange(-100000, 100000),
                       [](int v) { return Format("%d.%02d", v / 100, std::abs(v % 100)); })},
      {2, rc::gen::element<std::string>("0", "-0", "3", "3.00", "1", "-1", "")},
      {1, rc::gen::element<std::string>("1-2", "-", ".", "1.2.3", "--1")},
  });
}

// Types text into the editor that has the focus, after erasing the shown
// text before it.
void Retype(Browser& b, const CString& shown, const std::string& text) {
  b.dev.Key(VK_END);
  for (int i = 0; i < shown.GetLength(); ++i) b.dev.Key(VK_BACK);
  b.dev.Type(text);
}

struct ModifyShown : BrowserCommand {
  size_t place = *rc::gen::inRange<size_t>(0, 1000);
  bool price = *rc::gen::arbitrary<bool>();
  std::string text = price ? *PriceText() : *NameText();
  ModifyShown() = default;
  ModifyShown(size_t p, bool isPrice, std::string t) : place(p), price(isPrice), text(std::move(t)) {}
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    const std::vector<size_t> order = m.Order();
    if (order.empty()) {
      b.dev.Key('2');  // nothing to modify: no dialog
      return;
    }
    const size_t row = place % order.size();
    const size_t record = order[row];
    b.GoToPosition(row);
    b.dev.Key('2');
    if (price) b.dev.Key(VK_TAB);
    const size_t f = price ? 1 : 0;
    CPDBDatabase& db = b.app.m_database;
    const CString shown = db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(record)), static_cast<WORD>(f), FieldText::kFull);
    Retype(b, shown, text);
    // A value typed as it was shown is stored as it was: the editor shows a
    // number cut to the decimal digits.
    const std::optional<Bytes> value =
        CString::FromUtf8(text) == shown ? m.rows[record][f] : Expected(kShown[f], text, Entry::kEditor);
    b.dev.Answer(IDYES).Key(VK_F1);  // "Do you want to save changes?"
    m.boxes += 1;
    if (!value) {
      b.dev.Answer(IDOK).Key(VK_F2);  // the field's message, then Cancel
      m.boxes += 1;
    } else if (*value != m.rows[record][f]) {
      m.history.push_back({BrowserModel::Change::kModify, record, m.rows[record]});
      m.rows[record][f] = *value;
    }
    m.current = static_cast<int>(record);
    m.field = 0;
  }
  void show(std::ostream& os) const override {
    os << "modify the record shown at place " << place << ": " << (price ? "Price" : "Name") << " = " << Show(text);
  }
};

Bytes PackedDate(const SYSTEMTIME& t) { return testing_pdb::U16((t.wYear - 1904u) * 512 + t.wMonth * 32u + t.wDay); }

struct AddOne : BrowserCommand {
  std::string name = *NameText();
  std::string price = *PriceText();
  AddOne() = default;
  AddOne(std::string n, std::string p) : name(std::move(n)), price(std::move(p)) {}
  // The pickers of a new record start at the time the dialog opens: the
  // model learns which second from the file, within the clock's readings
  // before and after.
  mutable SYSTEMTIME before{};
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    b.dev.Key('1').Type(name).Key(VK_TAB).Type(price);
    b.dev.Answer(IDYES).Key(VK_F1);  // "Do you want to insert new record?"
    m.boxes += 1;
    const std::optional<Bytes> n = Expected(kShown[0], name, Entry::kEditor);
    const std::optional<Bytes> p = Expected(kShown[1], price, Entry::kEditor);
    if (!n || !p) {
      b.dev.Answer(IDOK).Key(VK_F2);
      m.boxes += 1;
      return;
    }
    m.rows.push_back({*n, *p, testing_pdb::U8(0), {}, {}, {}, testing_pdb::Text("")});  // the times follow in Check
    m.tags.push_back(0);  // a new entry's
    m.shown.push_back(true);  // filter or not
    m.history.push_back({BrowserModel::Change::kAdd, m.rows.size() - 1, {}});
    m.current = static_cast<int>(m.rows.size() - 1);
    m.field = 0;
    before = GetLocalTime();
  }
  void Check(Browser& b) const override {
    BrowserModel& m = b.model;
    if (!m.rows.empty() && !m.history.empty() && m.history.back().kind == BrowserModel::Change::kAdd && m.rows.back()[3].empty()) {
      const SYSTEMTIME after = GetLocalTime();
      const std::vector<Bytes> records = testing_pdb::RecordsOf(ReadFileBytes(b.path));
      RC_ASSERT(records.size() == m.rows.size());
      bool matched = false;
      for (const SYSTEMTIME& t : {before, after}) {
        Row row = m.rows.back();
        row[3] = PackedDate(t);
        row[4] = Bytes{static_cast<unsigned char>(t.wHour), static_cast<unsigned char>(t.wMinute)};
        row[5] = testing_pdb::Timestamp(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
        if (Record(row) == records.back()) {
          m.rows.back() = row;
          matched = true;
          break;
        }
      }
      RC_ASSERT(matched);
    }
    CheckBrowser(b);
  }
  void show(std::ostream& os) const override { os << "add Name = " << Show(name) << ", Price = " << Show(price); }
};

struct Undo : BrowserCommand {
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    if (m.history.empty()) {
      b.dev.Answer(IDOK).Key('U');  // "There is nothing to undo."
      m.boxes += 1;
      return;
    }
    b.dev.Key('U');
    const BrowserModel::Change change = m.history.back();
    m.history.pop_back();
    m.field = 0;
    // The record taken back is shown, filter or not.
    switch (change.kind) {
      case BrowserModel::Change::kAdd: {
        // The record is gone: the one shown in its place becomes current.
        m.shown[change.record] = true;
        const size_t row = m.PositionOf(change.record);
        m.rows.erase(m.rows.begin() + static_cast<std::ptrdiff_t>(change.record));
        m.tags.erase(m.tags.begin() + static_cast<std::ptrdiff_t>(change.record));
        m.shown.erase(m.shown.begin() + static_cast<std::ptrdiff_t>(change.record));
        m.current = m.RecordAtOrLast(row);
        return;
      }
      case BrowserModel::Change::kModify:
        m.rows[change.record] = change.before;
        m.shown[change.record] = true;
        break;
      case BrowserModel::Change::kDelete:
        m.rows.insert(m.rows.begin() + static_cast<std::ptrdiff_t>(change.record), change.before);
        m.tags.insert(m.tags.begin() + static_cast<std::ptrdiff_t>(change.record), change.tag);
        m.shown.insert(m.shown.begin() + static_cast<std::ptrdiff_t>(change.record), true);
        break;
    }
    m.current = static_cast<int>(change.record);
  }
  void show(std::ostream& os) const override { os << "undo"; }
};

struct ChangeView : BrowserCommand {
  void Press(Browser& b) const override {
    b.dev.Key('7');
    b.model.form = !b.model.form;
  }
  void show(std::ostream& os) const override { os << "change view"; }
};

// Texts to filter Name on: letters of both cases (Latin-1 ones too), blanks.
rc::Gen<std::string> FilterText() {
  return rc::gen::map(rc::gen::nonEmpty(rc::gen::container<std::vector<std::string>>(
                          rc::gen::element<std::string>("a", "A", "b", "B", "z", " ", "\xC3\xA9", "\xC3\x89", "0"))),
                      [](const std::vector<std::string>& parts) {
                        std::string s;
                        for (size_t i = 0; i < parts.size() && i < 3; ++i) s += parts[i];
                        return s;
                      });
}

// Filter on Name with Find's options. While a filter is on, Filter first
// asks whether to clear it: No, and its dialog shows the first condition.
struct FilterName : BrowserCommand {
  BrowserModel::Match match = [] {
    BrowserModel::Match m;
    m.text = *FilterText();
    m.caseSensitive = *rc::gen::arbitrary<bool>();
    m.begin = *rc::gen::arbitrary<bool>();
    m.word = *rc::gen::arbitrary<bool>();
    return m;
  }();
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    const bool on = !m.filter.empty();
    if (on) {
      b.dev.Answer(IDNO);
      m.boxes += 1;
    }
    b.dev.Key('L');
    Retype(b, on ? CString::FromUtf8(m.first.text) : CString(), match.text);
    b.dev.Key(VK_DOWN);
    if (!on) b.dev.Key(VK_RIGHT);  // from "All Fields" to Name; a condition on Name shows Name
    const BrowserModel::Match was = on ? m.first : BrowserModel::Match{};
    for (auto [now, before] : {std::pair{match.caseSensitive, was.caseSensitive}, std::pair{match.begin, was.begin},
                               std::pair{match.word, was.word}}) {
      b.dev.Key(VK_DOWN);
      if (now != before) b.dev.Key(VK_SPACE);
    }
    b.dev.Key(VK_F1);
    for (size_t r = 0; r < m.rows.size(); ++r) m.shown[r] = BrowserModel::Matches(m.Name(r), match);
    m.filter = {match.text};
    m.first = match;
    if (m.current < 0) m.field = 0;
    const std::vector<size_t> order = m.Order();
    m.current = order.empty() ? -1 : static_cast<int>(order[0]);
  }
  void show(std::ostream& os) const override {
    os << "filter Name on " << Show(match.text) << (match.caseSensitive ? " case" : "") << (match.begin ? " begin" : "")
       << (match.word ? " word" : "");
  }
};

struct ClearFilter : BrowserCommand {
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    if (m.filter.empty()) return;
    b.dev.Answer(IDYES).Key('L');
    m.boxes += 1;
    m.filter.clear();
    m.shown.assign(m.rows.size(), true);
    if (m.current < 0) {
      m.field = 0;
      m.current = m.RecordAtOrLast(0);
    }
  }
  void show(std::ostream& os) const override { os << "clear the filter"; }
};

// Count Values on Name: Enter on a line adds its value to the filter; Back
// changes nothing.
struct CountNames : BrowserCommand {
  size_t line = *rc::gen::inRange<size_t>(0, 1000);
  bool back = *rc::gen::weightedElement<bool>({{1, true}, {3, false}});
  void Press(Browser& b) const override {
    BrowserModel& m = b.model;
    const std::vector<size_t> order = m.Order();
    if (order.empty()) {
      b.dev.Answer(IDOK).Key('K');  // nothing to count
      m.boxes += 1;
      return;
    }
    // To the Name column first.
    if (m.form) {
      for (int f = m.field; f > 0; --f) b.dev.Key(VK_UP);
    } else {
      for (size_t f = 0; f < kShown.size(); ++f) b.dev.Key(VK_LEFT);
    }
    m.field = 0;
    std::vector<std::pair<std::string, size_t>> counts;
    for (size_t r : order) {
      const std::string name = m.Name(r);
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
      if (it == counts.end())
        counts.push_back({name, 1});
      else
        ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    b.dev.Key('K');
    const size_t chosen = line % counts.size();
    for (size_t i = 0; i < chosen; ++i) b.dev.Key(VK_DOWN);
    if (back) {
      b.dev.Key(VK_ESCAPE);
      return;
    }
    b.dev.Key(VK_RETURN);
    BrowserModel::Match exact;
    exact.exact = true;
    exact.text = counts[chosen].first;
    for (size_t r = 0; r < m.rows.size(); ++r) m.shown[r] = m.shown[r] && BrowserModel::Matches(m.Name(r), exact);
    if (m.filter.empty()) m.first = exact;
    m.filter.push_back(exact.text.empty() ? "(empty)" : exact.text);
    m.current = m.RecordAtOrLast(0);
  }
  void show(std::ostream& os) const override { os << "count Name's values, then " << (back ? "back" : "line ") << line; }
};

// Seed records, made by add: names that tie when folded, prices with NaN,
// infinities and zeros of both signs, a few dates, times and booleans, so
// that equal keys are common.
rc::Gen<std::vector<std::string>> SeedRow() {
  return rc::gen::exec([] {
    return std::vector<std::string>{
        *rc::gen::element<std::string>("", "a", "A", "b", "B", "\xC3\xA9", "\xC3\x89", "ab", "Ab", " a", "z"),
        *rc::gen::element<std::string>("1", "-2.5", "3", "nan", "inf", "-inf", "-0", "0", "1e300", "0.001"),
        *rc::gen::element<std::string>("TRUE", "FALSE"),
        *rc::gen::element<std::string>("1904-01-01", "1969-12-31", "2000-02-29", "2031-12-31", "2000-01-01"),
        *rc::gen::element<std::string>("00:00", "09:30", "23:59", "12:00"),
        *rc::gen::element<std::string>("1960-05-05 12:00:00", "2001-01-01 00:00:00", "2001-01-01 00:00:01",
                                       "9999-12-31 23:59:59", "0100-01-01 00:00:00"),
        *rc::gen::element<std::string>("10", "9", "-5", "100", "2.5", "-20", "10.0", "", "0.5"),
    };
  });
}

using Commands = std::vector<std::shared_ptr<const BrowserCommand>>;

// Opens the browser on a table of the seed rows and runs the commands.
void RunBrowser(const std::vector<std::vector<std::string>>& seeds, const Commands& commands) {
  Browser b;
  b.dev.SetOnDry([] { RC_FAIL("the browser waited for a key the model did not expect"); });
  testing_pdb::PdbBuilder file;
  file.name = "t";
  for (size_t f = 0; f < kShown.size(); ++f) file.fields.push_back({kShown[f].type, kShownNames[f], kShown[f].size, kShown[f].scale});
  file.sortInfo = {'s', 'o', 'r', 't', 0, 1};
  for (const auto& cells : seeds) {
    Row row;
    for (size_t f = 0; f < kShown.size(); ++f) row.push_back(*Expected(kShown[f], cells[f], Entry::kEditor));
    b.model.rows.push_back(row);
    file.records.push_back(Record(row));
    // Attribute bytes of every kind, and a unique ID of each record's own.
    const auto n = static_cast<DWORD>(b.model.tags.size());
    b.model.tags.push_back((0x10u << (n % 4)) << 24 | (0x010203u * (n + 1)));
  }
  file.entryTags = b.model.tags;
  b.start = file.Build();
  WriteFileBytes(b.path, b.start);
  b.model.current = b.model.rows.empty() ? -1 : 0;
  b.model.shown.assign(b.model.rows.size(), true);
  b.app.m_strDatabasePath = CString(u"\\My Documents\\t.pdb");

  CViewDlg dlg;
  b.dlg = &dlg;
  size_t next = 0;
  std::function<void()> step = [&] {
    if (next == commands.size()) {
      b.dev.Key(VK_F2);  // leave the browser
      return;
    }
    const BrowserCommand& command = *commands[next++];
    RC_LOG() << "-- ";
    command.show(RC_LOG());
    RC_LOG() << "\n";
    command.Press(b);
    b.dev.Then([&] {
      command.Check(b);
      step();
    });
  };
  b.dev.Then([&] {
    CheckBrowser(b);
    step();
  });
  dlg.DoModal();
  RC_ASSERT(next == commands.size());
}

void RunBrowserModel() {
  const auto seeds = *rc::gen::resize(10, rc::gen::container<std::vector<std::vector<std::string>>>(SeedRow()));
  // Half as many commands as the size: each one is many keys, and undo's
  // depth shows within fifty.
  const auto generated = *rc::gen::scale(
      0.5, rc::state::gen::commands(Plan{}, rc::state::gen::execOneOfWithArgs<SortColumn, SortColumn, DeleteShown,
                                                                                ModifyShown, AddOne, Undo, Undo,
                                                                                ChangeView, FilterName, ClearFilter,
                                                                                CountNames>()));
  Commands commands;
  for (const auto& c : generated) commands.push_back(std::dynamic_pointer_cast<const BrowserCommand>(c));
  RunBrowser(seeds, commands);
}

// A sequence a generated run shrank to, run once.
void RunFixedCase(const std::vector<std::vector<std::string>>& seeds, const Commands& commands) {
  try {
    RunBrowser(seeds, commands);
  } catch (const rc::detail::CaseResult& r) {
    ADD_FAILURE() << ShownCommands(commands) << "\n" << r.description;
  }
}

}  // namespace

// The fixed budget and seed come from RC_PARAMS (set by the build for ./test).
RC_GTEST_PROP(BrowserModelTest, TheBrowserShowsTheModelsOrderAndUndoesItsChanges, ()) { RunBrowserModel(); }

TEST(BrowserModelTest, FixedCases) {
  const std::vector<std::string> row = {"a", "1", "TRUE", "2000-01-01", "12:00", "2001-01-01 00:00:00", "10"};
  // The form shown after the grid's last record was deleted shows none, not
  // the one it showed before.
  RunFixedCase({row}, {std::make_shared<ChangeView>(), std::make_shared<ChangeView>(),
                       std::make_shared<DeleteShown>(0), std::make_shared<ChangeView>()});
}
