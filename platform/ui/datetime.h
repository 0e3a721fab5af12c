// The date and time picker: one line showing a SYSTEMTIME through a format
// of picker letters, one part of it focused at a time.
//
// Format letters: d dd day, ddd dddd weekday (shown, not edited), M MM month
// number, MMM MMMM month name, yy yyyy year, h hh hour 1-12, H HH hour 0-23,
// m mm minute, s ss second, t tt A/P or AM/PM; text in single quotes and any
// other character stand as they are. Names are the C locale's English ones.
// Without a format: yyyy-MM-dd, dd MMMM yyyy with DTS_LONGDATEFORMAT, HH:mm:ss
// with DTS_TIMEFORMAT.
//
// Keys: Left and Right move between the parts (no wrap), Up and Down step the
// focused part (wrapping within its range; the hour of a 12-hour part stays
// in its half of the day; AM/PM moves the time by 12 hours), digits type into
// a number part (a month name part takes the month's number), A and P choose
// on an AM/PM part. A typed number shows as typed and takes effect once it is
// a value of the part's range (at once, so GetTime has it), and a typed
// number that cannot grow into one starts again with the digit just typed.
// A changed time tells the parent DTN_DATETIMECHANGE.
// DTM_SETSYSTEMTIME with GDT_NONE shows no time: DTM_GETSYSTEMTIME answers
// GDT_NONE until a key changes a part, which starts from the time held before.
// The picker wants Up and Down from its dialog (DLGC_WANTARROWS).
#pragma once

#include <vector>

#include "platform/core/datetime.h"
#include "platform/ui/wnd.h"

struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags = GDT_VALID;
  SYSTEMTIME st;
};

class CDateTimeCtrl : public CWnd {
 public:
  // The shown time and GDT_VALID; GDT_NONE (time untouched) when none is shown.
  DWORD GetTime(SYSTEMTIME& time) const {
    return static_cast<DWORD>(
        const_cast<CDateTimeCtrl*>(this)->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)));
  }
  // FALSE (nothing changes) for a time that is not a calendar date and time
  // of the years 1601 to 9999.
  BOOL SetTime(const SYSTEMTIME* time) {
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(time)));
  }
  // nullptr or "" goes back to the style's default format.
  BOOL SetFormat(const char16_t* format) {
    return static_cast<BOOL>(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(format)));
  }
  // The shown text.
  CString GetText() const;
  // The focused part's index among the editable parts.
  int GetFocusedPart() const { return m_nPart; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate() override;
  void OnPaint(CDC& dc) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnSetFocus(CWnd*) override { Invalidate(); }
  void OnKillFocus(CWnd*) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  UINT OnGetDlgCode(UINT) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

 private:
  enum class Kind { Text, Day, Weekday, Month, MonthName, Year, Hour12, Hour24, Minute, Second, AmPm };
  struct Part {
    Kind kind = Kind::Text;
    int letters = 0;  // how many format letters (dd: 2)
    CString text;     // Kind::Text
  };
  static std::vector<Part> Parse(const CString& format);
  static bool Editable(Kind kind) { return kind != Kind::Text && kind != Kind::Weekday; }
  CString PartText(const Part& part, bool focused) const;
  // The index in m_parts of editable part n, -1 when there is none.
  int PartIndex(int n) const;
  int EditableCount() const;
  void Step(int delta);
  void TypeDigit(int digit);
  // The time with the focused part set to a typed number; false when the
  // number is out of the part's range.
  bool WithTyped(int value, int digits, SYSTEMTIME& out) const;
  void EndTyping();
  void Changed(const SYSTEMTIME& next);
  // No time, and no digit typed into it yet (which shows the parts).
  bool ShowsNothing() const { return m_bNone && m_nTyped == 0; }

  SYSTEMTIME m_time;
  bool m_bNone = false;  // GDT_NONE: m_time is not shown
  std::vector<Part> m_parts;
  int m_nPart = 0;
  int m_nTyped = 0;  // digits typed into the focused part and not yet applied
  int m_nTypedValue = 0;
  bool m_bTypedApplied = false;  // the typed number is the part's value
};
