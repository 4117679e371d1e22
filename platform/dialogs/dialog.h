// platform/dialogs/ owns the dialog manager (this header; dialog_create.cpp, defdlg.cpp,
// dialog_input.cpp), the predefined controls (controls.h) and the message box; their frames,
// window menu and look are the window manager's (user/). It may include user/, gdi/, kernel/,
// formats/, core/, os/ and the interface headers.
//
// The dialog manager inside the platform: what DialogBox, the message box and the tests share.
//
// Contract:
// - RunModalDialog makes a dialog from a parsed template, runs its modal loop with the given
//   message-filter code (MSGF_DIALOGBOX for DialogBox, MSGF_MESSAGEBOX for message boxes) and
//   returns the EndDialog result, or -1 when the dialog or one of its controls cannot be made.
//   The owner (its top-level ancestor) is disabled while the loop runs and enabled and
//   activated again afterwards; every message is offered to the message-filter hook exactly
//   once, then to IsDialogMessage, then translated and dispatched, so other windows (the
//   owner's timer) keep running. When the platform is asked to terminate, or WM_QUIT arrives
//   (it is posted again), the dialog gets WM_COMMAND(IDCANCEL) and, if it does not end, ends
//   with IDCANCEL.
// - Units::DialogUnits converts the template's coordinates with the dialog font's base units
//   (x * bx / 4, y * by / 8, MulDiv rounding, each value on its own); Units::Pixels takes them
//   as they are (the platform's own boxes lay themselves out in pixels).
// - The standard dialog class's procedure is DefDlgProc; a dialog procedure's nonzero answer
//   means handled and skips the dialog manager's own processing; the answer is then
//   DWL_MSGRESULT of the dialog's extra bytes, zeroed before each call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/formats/dialog_template.h"
#include "platform/gdi/font.h"
#include "platform/platform.h"
#include "win16/wintypes.h"

namespace platform {

enum class Units { DialogUnits, Pixels };

int16_t RunModalDialog(HINSTANCE instance, const DialogTemplate& dialog, HWND owner, DLGPROC proc,
                       LPARAM initParam, int16_t filterCode, Units units);

// The font that DS_SETFONT dialogs draw with (bold, as 3.x dialogs do) and its base units.
constexpr FontId kDialogFont = FontId::DialogBold;
struct BaseUnits {
    int x = 0, y = 0;
};
BaseUnits DialogBaseUnits(bool setFont);
int16_t DialogUnitsToPixelsX(int16_t units, const BaseUnits& base);
int16_t DialogUnitsToPixelsY(int16_t units, const BaseUnits& base);
int32_t MulDivRound(int32_t value, int32_t numerator, int32_t denominator);

// The dialog's controls in tab order (template order, then any the program added).
std::vector<HWND> DialogControls(HWND hdlg);
// Whether hwnd is hdlg or one of its descendants.
bool BelongsToDialog(HWND hdlg, HWND hwnd);
// The window rectangle around a client rectangle for a style (the window manager's frame).
void AdjustDialogRect(DWORD style, DWORD exStyle, int* left, int* top, int* right, int* bottom);

// The dialog manager's rule for the default push button's thick border when the focus moves
// to `focus` (a push button takes it; anything else gives it back to the default id).
void UpdateDefaultButtonBorder(HWND dialog, HWND focus);

}  // namespace platform
