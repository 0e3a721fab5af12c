// Resource ids: dialog templates, soft-key menus, icons, controls and
// commands. Shared by every screen; append new ids under their screen.
#pragma once

#include "platform/core/types.h"

// The program icon.
inline constexpr UINT IDR_MAINFRAME = 128;

// Database list screen.
inline constexpr UINT IDD_QUORVA_DIALOG = 102;
inline constexpr UINT IDR_MENU_DATABASES = 147;
// A control id has to be unique only within its dialog: 1000 is also IDC_LIST_COLUMNS and
// IDC_GRID. Code that handles a control by id must know which window it belongs to.
inline constexpr UINT IDC_LIST_DATABASES = 1000;
// The ID_ commands run from 32776 to 32835. They exceed 32767, so a signed 16-bit variable would
// turn 32776 into -32760; keep them in a UINT.
inline constexpr UINT ID_NEW_DATABASE = 32776;
inline constexpr UINT ID_DELETE_DATABASE = 32777;
inline constexpr UINT ID_OPEN_DATABASE = 32778;
inline constexpr UINT ID_DESIGN_VIEW = 32779;
inline constexpr UINT ID_PREFERENCES = 32812;
inline constexpr UINT ID_ABOUT = 32822;
inline constexpr UINT ID_EXIT = 32792;

// About box.
inline constexpr UINT IDD_ABOUTBOX = 120;
inline constexpr UINT IDR_MENU_ABOUT = 134;
inline constexpr UINT IDC_ABOUT_ICON = 1043;
// Same value as ID_TOOL_OK, as ID_ABOUT_CANCEL is the same as ID_TOOL_CANCEL, because both groups
// belong to menu 134. Change a value here only together with its twin.
inline constexpr UINT ID_ABOUT_OK = 32790;
inline constexpr UINT ID_ABOUT_CANCEL = 32824;

// New database naming.
inline constexpr UINT IDD_NEW_PROFILE = 110;
inline constexpr UINT IDR_MENU_NEW_PROFILE = 136;
inline constexpr UINT IDC_EDIT_DATABASE_NAME = 1014;
inline constexpr UINT ID_NEW_PROFILE_OK = 32796;
// Cancel is one below OK here but one above it in Preferences, so neither can be computed from the
// other.
inline constexpr UINT ID_NEW_PROFILE_CANCEL = 32795;

// Preferences.
inline constexpr UINT IDD_PREFERENCES = 118;
inline constexpr UINT IDR_MENU_PREFERENCES = 145;
inline constexpr UINT IDC_COMBO_DEFAULT_VIEW = 1027;
inline constexpr UINT IDC_COMBO_DECIMAL_DIGITS = 1028;
inline constexpr UINT IDC_COMBO_TEXT_HEIGHT = 1029;
inline constexpr UINT IDC_COMBO_COLUMN_WIDTH = 1042;
inline constexpr UINT ID_PREFERENCES_OK = 32810;
inline constexpr UINT ID_PREFERENCES_CANCEL = 32811;

// Design view.
inline constexpr UINT IDD_DESIGN_VIEW = 112;
inline constexpr UINT IDR_MENU_DESIGN_VIEW = 135;
inline constexpr UINT IDC_LIST_FIELDS = 1015;
inline constexpr UINT ID_DESIGN_VIEW_OK = 32794;

// Field list.
inline constexpr UINT IDD_FIELD_LIST = 111;
inline constexpr UINT IDR_MENU_FIELD_LIST = 137;
inline constexpr UINT IDC_LIST_COLUMNS = 1000;
inline constexpr UINT ID_ADD_COLUMN = 32797;
inline constexpr UINT ID_DELETE_COLUMN = 32798;
inline constexpr UINT ID_MODIFY_COLUMN = 32799;
inline constexpr UINT ID_FIELD_LIST_OK = 32800;
inline constexpr UINT ID_FIELD_LIST_CANCEL = 32806;

// Column definition.
inline constexpr UINT IDD_COLUMN_INFO = 113;
inline constexpr UINT IDR_MENU_COLUMN_INFO = 139;
inline constexpr UINT IDC_EDIT_COLUMN_NAME = 1016;
inline constexpr UINT IDC_COMBO_DATATYPE = 1017;
inline constexpr UINT ID_COLUMN_INFO_OK = 32801;
inline constexpr UINT ID_COLUMN_INFO_CANCEL = 32802;

// Record tools: the soft-key menus they share. Menu 134 is also the About box's.
inline constexpr UINT IDR_MENU_TOOL_OK_CANCEL = 134;
// Menu 134 sends these two ids whichever screen registered it, so a dialog that shows it must map
// them and not ids of its own.
inline constexpr UINT ID_TOOL_OK = 32790;
inline constexpr UINT ID_TOOL_CANCEL = 32824;
inline constexpr UINT IDR_MENU_EDIT_OK_CANCEL = 133;
// Menu 133 has its own pair. A dialog that shows it must map these and not ID_TOOL_OK, since the
// command map looks for the exact number.
inline constexpr UINT ID_EDIT_OK = 32783;
inline constexpr UINT ID_EDIT_CANCEL = 32788;

// Find.
inline constexpr UINT IDD_SEARCH = 109;
// Find and Filter build their controls from one list, so this id and the next four, up to
// IDC_CHECK_WHOLE_WORD, exist in both dialogs.
inline constexpr UINT IDC_EDIT_SEARCH = 1002;
inline constexpr UINT IDC_COMBO_SEARCH_FIELDS = 1045;
inline constexpr UINT IDC_CHECK_CASE_SENSITIVE = 1011;
inline constexpr UINT IDC_CHECK_BEGIN_WITH = 1006;
inline constexpr UINT IDC_CHECK_WHOLE_WORD = 1009;
// Filter's template has no control with this id, so code that serves both dialogs must allow for
// its absence.
inline constexpr UINT IDC_CHECK_FROM_CURSOR = 1010;

// Filter: Find's template without From Cursor Position.
inline constexpr UINT IDD_FILTER = 122;

// Value counts: a column's distinct values, each with its count.
inline constexpr UINT IDD_VALUE_COUNTS = 123;
inline constexpr UINT IDR_MENU_VALUE_COUNTS = 148;
inline constexpr UINT IDC_STATIC_VALUES_CAPTION = 1047;
inline constexpr UINT IDC_LIST_VALUES = 1046;
inline constexpr UINT ID_VALUE_COUNTS_FILTER = 32834;
// The highest command id in this header; 32836 is the next free one.
inline constexpr UINT ID_VALUE_COUNTS_BACK = 32835;

// Go to record.
inline constexpr UINT IDD_GOTO = 116;
inline constexpr UINT IDC_EDIT_RECORD_NUMBER = 1020;

// Column statistics.
inline constexpr UINT IDD_ARITHMETIC = 119;
inline constexpr UINT IDC_COMBO_COLUMNS = 1034;
// The result fields need ids of their own because their template text is empty and has to be set
// at run time. The labels beside them all carry 0xFFFF and cannot be told apart by id.
inline constexpr UINT IDC_STATIC_MAXIMUM = 1035;
inline constexpr UINT IDC_STATIC_MINIMUM = 1036;
inline constexpr UINT IDC_STATIC_SUM = 1037;
inline constexpr UINT IDC_STATIC_AVERAGE = 1038;
inline constexpr UINT IDC_STATIC_RECORDS = 1039;  // "12 of 64001 records" under a filter

// Record edit.
inline constexpr UINT IDD_UPDATE = 115;

// Record browser.
inline constexpr UINT IDD_VIEW_DIALOG = 107;
inline constexpr UINT IDR_MENU_VIEW = 132;
inline constexpr UINT IDC_GRID = 1000;
// No item of the browser's template carries this id; the template holds just IDC_GRID.
inline constexpr UINT IDC_FIELD_HEADER = 987;
// The menu sends these ids, a key release the IDK_ ones below. An action offered both ways thus
// arrives under two numbers, and the command map matches each exactly.
inline constexpr UINT ID_ADD_RECORD = 32784;
inline constexpr UINT ID_MODIFY_RECORD = 32785;
inline constexpr UINT ID_DELETE_RECORD = 32786;
inline constexpr UINT ID_DETAIL_VIEW = 32819;
inline constexpr UINT ID_CHANGE_VIEW = 32787;
inline constexpr UINT ID_FIND = 32789;
inline constexpr UINT ID_FIND_NEXT = 32791;
inline constexpr UINT ID_LAST_RECORD = 32816;
inline constexpr UINT ID_FIRST_RECORD = 32817;
inline constexpr UINT ID_RECORD_NUMBER = 32818;
inline constexpr UINT ID_ARITHMETIC = 32813;
inline constexpr UINT ID_OPEN_URL = 32820;
inline constexpr UINT ID_SEND_MAIL = 32821;
inline constexpr UINT ID_VIEW_BACK = 32793;
inline constexpr UINT ID_SORT_COLUMN = 32830;
inline constexpr UINT ID_UNDO = 32831;
inline constexpr UINT ID_FILTER = 32832;
inline constexpr UINT ID_COUNT_VALUES = 32833;
// Commands the grid and the form send the browser on a key release (105: the
// form moved to another record by itself).
inline constexpr UINT IDK_RECORD_SHOWN = 105;
inline constexpr UINT IDK_CHANGE_VIEW = 106;
// No fixed offset links a key command to its menu command: 107 goes with ID_FIND, 32789, but 108
// with ID_FIND_NEXT, 32791. Match each pair by name.
inline constexpr UINT IDK_FIND = 107;
inline constexpr UINT IDK_FIND_NEXT = 108;
// 109 is also IDD_SEARCH, which does not matter: one is a command, the other names a template.
// What a new value must not repeat is another command or control id of the browser, as those meet
// in one command map.
inline constexpr UINT IDK_ADD_RECORD = 109;
inline constexpr UINT IDK_MODIFY_RECORD = 110;
inline constexpr UINT IDK_DELETE_RECORD = 111;
inline constexpr UINT IDK_LAST_RECORD = 112;
inline constexpr UINT IDK_FIRST_RECORD = 113;
inline constexpr UINT IDK_RECORD_NUMBER = 114;
inline constexpr UINT IDK_SORT_COLUMN = 115;  // O
inline constexpr UINT IDK_UNDO = 116;         // U
inline constexpr UINT IDK_FILTER = 117;       // L
inline constexpr UINT IDK_COUNT_VALUES = 118; // K
// The browser's menu has no entry for this one, unlike the key commands above it.
inline constexpr UINT IDK_CALL = 119;
