// The numbers that the resource script (fendash.rc) and the program share: the dialog
// templates, the controls of each, and the help context. Plain #defines, so that the resource
// compiler reads this file as the C++ compiler does.
#pragma once

// A control the program never addresses.
#define IDC_STATIC (-1)

// Dialog templates.
#define DLG_CHANGE_PASSWORD 2000
#define DLG_GET_PASSWORD 2001
#define DLG_INVALID_PASSWORD 2002
#define DLG_CONFIGURE 2003

// The change-password dialog (DLG_CHANGE_PASSWORD).
#define IDC_OLD_LABEL 100
#define IDC_NEW_LABEL 101
#define IDC_RETYPE_LABEL 102
#define IDC_OLD_EDIT 104
#define IDC_NEW_EDIT 105
#define IDC_RETYPE_EDIT 106
#define IDC_CHANGE_HELP 109

// The get-password dialog (DLG_GET_PASSWORD) and the incorrect-password notice
// (DLG_INVALID_PASSWORD), which share the icon's number.
#define IDC_PASSWORD_LABEL 103
#define IDC_PASSWORD_EDIT 107
#define IDC_PASSWORD_ICON 108

// The configure dialog (DLG_CONFIGURE).
#define IDC_CONFIGURE_PROTECTED 108
#define IDC_CONFIGURE_SET_PASSWORD 109

// Help context of the change-password dialog in its help file.
#define PASSWORD_HELP_CONTEXT 9000
