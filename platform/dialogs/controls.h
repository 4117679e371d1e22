// The predefined control classes "button", "edit" and "static", inside the platform. The dialog
// manager registers them in a context before it makes its first control (RegisterControlClasses
// does nothing the second time); the program may also create them with CreateWindow once they
// are registered. Each control keeps its own data in a per-context table keyed by its window,
// dropped at WM_NCDESTROY.
#pragma once

#include <string>

#include "win16/wintypes.h"

namespace platform {

void RegisterControlClasses();

// The window procedures, for the class table and for tests that want to call them directly.
LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Shared by the controls.
std::string WindowTextOf(HWND hwnd);
DWORD WindowStyleOf(HWND hwnd);
// WM_COMMAND(id, MAKELONG(control, code)) sent to the control's parent.
void NotifyParent(HWND control, WORD code);
// Sets up a paint context for a control: its font, transparent text on the window colour.
HFONT ControlFont(HWND hwnd);
void SetControlFont(HWND hwnd, HFONT font);

// WM_CTLCOLOR kinds (HIWORD of lParam).
constexpr WORD kCtlColorEdit = 1;
constexpr WORD kCtlColorButton = 3;
constexpr WORD kCtlColorDialog = 4;
constexpr WORD kCtlColorStatic = 6;
// Asks the parent for the control's colours with WM_CTLCOLOR after setting the defaults
// (black text, transparent) in hdc, and fills the rectangle with the brush it answers, or with
// the window colour when it answers 0.
void PaintControlBackground(HWND hwnd, HDC hdc, WORD kind, int width, int height);

}  // namespace platform
