// Resource ids: dialog templates, soft-key menus, icons, controls and
// commands. Shared by every screen; append new ids under their screen.
#pragma once

#include "platform/core/types.h"

// The program icon.
inline constexpr UINT IDR_MAINFRAME = 128;

// Database list screen.
inline constexpr UINT IDD_QUORVA_DIALOG = 102;
inline constexpr UINT IDR_MENU_DATABASES = 147;
inline constexpr UINT IDC_LIST_DATABASES = 1000;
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
inline constexpr UINT ID_ABOUT_OK = 32790;
inline constexpr UINT ID_ABOUT_CANCEL = 32824;

// New database naming.
inline constexpr UINT IDD_NEW_PROFILE = 110;
inline constexpr UINT IDR_MENU_NEW_PROFILE = 136;
inline constexpr UINT IDC_EDIT_DATABASE_NAME = 1014;
inline constexpr UINT ID_NEW_PROFILE_OK = 32796;
inline constexpr UINT ID_NEW_PROFILE_CANCEL = 32795;
