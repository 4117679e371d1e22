// Inside the window manager: window and class data, the tree and z-order, dispatch, activation
// and the procedure tokens that user/ and the dialog manager share. What GDI may see of windows
// is in window.h.
//
// Contract: all of it works on the current context; a bad handle gives false, 0 or nullptr.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/user/window.h"

namespace platform {

struct Restored;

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
    bool frameActive = false;    // the frame is drawn active (the last WM_NCACTIVATE)
    bool maximized = false;      // SC_MAXIMIZE: the window fills the screen
    bool minimized = false;      // SC_MINIMIZE: the window is an icon
    Rect restore;                // where SC_RESTORE puts a maximised or minimised window
    uint32_t serial = 0;         // creation order
    std::vector<uint8_t> extra;  // the class's cbWndExtra bytes
};

struct WindowState {
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<WindowClass>> classes;
    std::vector<HWND> topLevel;  // z-order, topmost first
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
// Whether the window and all its ancestors have WS_VISIBLE.
bool ShownWithAncestors(HWND hwnd);
// Marks a window as a dialog (for termination handling and the dialog frame).
void MarkAsDialog(HWND hwnd);

// The z-order (window.cpp): a window comes to the top of its band, its owned windows above it;
// a new top-level window goes in at TopOfBand.
void BringToTop(HWND hwnd);
size_t TopOfBand(const Window& window);

// Update regions (painting.cpp). InvalidateScreenArea marks a screen area for repainting in
// every window it shows, with erase, apart from the pixels that kept bits put back (display_dc.h);
// InvalidateTree a whole window and its descendants.
void InvalidateScreenArea(const Rect& area, const Restored* restored = nullptr);
void InvalidateTree(HWND hwnd);
// Whether any top-level window shows.
bool AnyWindowShown();
// Which window WM_PAINT goes to next (within filter when nonzero), or 0.
HWND NextWindowToPaint(HWND filter);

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

// The system commands that open the window menu (SC_KEYMENU with ' ', SC_MOUSEMENU) or change
// where a window is (SC_MOVE and SC_SIZE with the outline, SC_MINIMIZE, SC_MAXIMIZE and
// SC_RESTORE), carried out by frame_tracking.cpp; true when the command was one of these.
bool FrameCommand(HWND hwnd, WPARAM command, LPARAM lParam);
// The system command that an Alt key pressed on hwnd asks of its top-level window (lParam as
// WM_SYSKEYDOWN's): Alt+F4 closes, Alt+Space and Alt+Down open the window menu of a window
// with one, Alt+Esc and Alt+Tab (with Shift, backwards) switch windows; 0 for any other key.
WPARAM AltKeyCommand(HWND hwnd, WPARAM key, LPARAM lParam);

// Draws the window's frame as its style asks (nonclient.cpp): WS_BORDER's black line, or the
// frame band with the caption, its title and boxes, coloured by frameActive. Nothing for a
// window without a frame.
void PaintFrame(HWND hwnd);

// A message procedure's window procedure as a 32-bit value and back (GWL_WNDPROC).
LONG ProcToLong(WNDPROC proc);
WNDPROC LongToProc(LONG value);

}  // namespace platform
