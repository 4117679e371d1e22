// What the window manager tells the rest of the platform: window geometry, the visibility map
// that clips drawing, and the hooks through which drawing and input reach windows.
//
// Contract: all of it works on the current context; a bad handle gives false or 0.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backends/backend.h"
#include "shell/wintypes.h"

namespace platform {

// The window's rectangle and its client rectangle in screen pixels; false for a bad handle.
bool WindowRects(HWND hwnd, Rect* window, Rect* client);
// For every screen pixel, the visible window there (0: none), topmost first, children over
// parents. Recomputed when windows change; the returned pointer is valid until they change.
const uint16_t* VisibilityMap();
// Called when a window is shown, hidden, moved, raised or destroyed.
void InvalidateVisibility();

}  // namespace platform

#include <map>
#include <memory>
#include <string>

namespace platform {

struct WindowClass {
    WNDCLASS wc{};
    std::string name;
    std::string menuName;
};

struct Window {
    HWND hwnd = 0;
    const WindowClass* windowClass = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    std::string text;
    Rect rect;        // top-level: screen pixels; child: the parent's client coordinates
    HWND parent = 0;  // child windows only
    HWND owner = 0;   // pop-ups and overlapped windows made with a parent
    WORD id = 0;      // child windows: the menu argument
    HINSTANCE instance = 0;
    std::vector<HWND> children;  // z-order, topmost first
    bool destroying = false;
    bool created = false;    // WM_CREATE answered
    bool hasUpdate = false;  // an update region (kept as its bounding rectangle, client coords)
    bool updateErase = false;
    Rect update;
    bool isDialog = false;       // set by the dialog manager
    bool ncDirty = false;        // the frame needs WM_NCPAINT at the next BeginPaint
    uint32_t serial = 0;         // creation order
    std::vector<uint8_t> extra;  // the class's cbWndExtra bytes
};

struct WindowState {
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<WindowClass>> classes;
    std::vector<HWND> topLevel;  // z-order, topmost first
    std::vector<uint16_t> visibility;
    bool visibilityStale = true;
    uint32_t visibilityVersion = 0;  // counts the map's rebuilds, for what drawing keeps of it
    HWND active = 0, focus = 0, capture = 0;
    HWND firstTopLevel = 0;  // the first top-level window ever made (the launcher's tick count)
    bool appActive = false;
    uint32_t nextSerial = 1;
};
WindowState& Windows();
// The window behind a handle, or nullptr for a bad or destroyed one.
Window* LookupWindow(HWND hwnd);
// Calls a window's procedure, 0 for a bad window.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The top-level ancestor of a window (itself when top-level).
HWND TopLevelOf(HWND hwnd);
// Marks a screen area for repainting in every window it shows, with erase.
void InvalidateScreenArea(const Rect& area);
// Marks a window as a dialog (for termination handling and the dialog frame).
void MarkAsDialog(HWND hwnd);

// Activation and focus (activation.cpp). ActivateWindow sends the deactivation and activation
// messages; a refusal (WM_NCACTIVATE(FALSE) answered 0) abandons it unless forced.
enum class Refusal { Honoured, Ignored };
bool ActivateWindow(HWND hwnd, WORD how, Refusal refusal);
// The window is hiding or going: activation passes to its owner or the topmost other window.
void ActivateOther(HWND leaving);
// The backend lost the input focus: WM_ACTIVATEAPP(FALSE) to every top-level window.
void DeactivateApp();
// Input reached the program again after that: WM_ACTIVATEAPP(TRUE) to them.
void ReactivateApp();
// The z-order: a window comes to the top of its band, its owned windows above it.
void BringToTop(HWND hwnd);
// Which window WM_PAINT goes to next (within filter when nonzero), or 0.
HWND NextWindowToPaint(HWND filter);
// The stand-in pen extension's module handle, 0 when none is installed (pen.cpp).
HANDLE PenModuleHandle();
// A message procedure's window procedure as a 32-bit value and back (GWL_WNDPROC).
LONG ProcToLong(WNDPROC proc);
WNDPROC LongToProc(LONG value);

}  // namespace platform
