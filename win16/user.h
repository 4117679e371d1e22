// The window, message, dialog, resource and profile services the program calls, in their
// 16-bit Windows shapes. The platform (platform/) implements them; their behaviour follows
// Windows 3.1's wherever the program can tell the difference.
//
// Every call needs a current platform context (platform/platform.h). Handles are checked on
// every call: a zero, stale or wrong-kind handle fails with 0 and never crashes.
#pragma once

#include "win16/wintypes.h"

// The program's entry point, called by the platform's launcher with the module instance, the
// handle of another running copy (0 when none), the command line after the program's name,
// and the show command. Its result is the process's exit code.
int16_t WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                int16_t showCommand);

// Window classes and windows.
// RegisterClass returns 0 when a class of that name exists already for the instance.
WORD RegisterClass(const WNDCLASS* windowClass);
// Sends WM_NCCREATE and WM_CREATE to the window procedure before it returns; a WM_CREATE answer
// of -1 destroys the window and gives 0. lpParam reaches WM_CREATE unchanged as its lParam.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int16_t x,
                    int16_t y, int16_t width, int16_t height, HWND parent, HMENU menu,
                    HINSTANCE instance, LPARAM createParam);
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int16_t x, int16_t y,
                  int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  LPARAM createParam);
// WM_DESTROY goes to the window, then to its children; the window's timers die with it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

BOOL ShowWindow(HWND hwnd, int16_t command);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // nonzero when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);  // the previous focus; 0 when hwnd is disabled
HWND GetFocus(void);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow(void);
HWND GetParent(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);  // hwnd is a child or deeper descendant of parent
void SetWindowText(HWND hwnd, LPCSTR text);
int16_t GetWindowText(HWND hwnd, LPSTR buffer, int16_t size);
int16_t GetWindowTextLength(HWND hwnd);
void GetWindowRect(HWND hwnd, RECT* rect);  // screen pixels
void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
void UpdateWindow(HWND hwnd);
void ClientToScreen(HWND hwnd, POINT* point);
void ScreenToClient(HWND hwnd, POINT* point);
HWND WindowFromPoint(POINT point);
// GetWindow relations: the first, last, next or previous sibling in z-order, the owner, the
// first child.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
HWND GetWindow(HWND hwnd, UINT relation);
int16_t GetClassName(HWND hwnd, LPSTR buffer, int16_t size);
HWND SetCapture(HWND hwnd);
void ReleaseCapture(void);
HWND GetCapture(void);
int16_t GetKeyState(int16_t virtualKey);  // high bit set while down

// Painting: BeginPaint sends WM_ERASEBKGND when the update region asks for it and validates.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
void EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A context for the whole window rectangle, non-client area included; release with ReleaseDC.
HDC GetWindowDC(HWND hwnd);
WORD GetWindowWord(HWND hwnd, int16_t index);
LONG GetWindowLong(HWND hwnd, int16_t index);
LONG SetWindowLong(HWND hwnd, int16_t index, LONG value);
int16_t GetSystemMetrics(int16_t index);
DWORD GetTickCount(void);

// Messages.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE only for WM_QUIT. Waits (the backend sleeps or, headless, advances its clock) until a
// message or a due timer is there.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT firstMessage, UINT lastMessage);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT firstMessage, UINT lastMessage, UINT flags);
BOOL TranslateMessage(const MSG* msg);  // key-downs that make characters post WM_CHAR
LONG DispatchMessage(const MSG* msg);
void PostQuitMessage(int16_t exitCode);
UINT RegisterWindowMessage(LPCSTR name);  // 0xC000 and up; the same number for the same name

// Timers: WM_TIMER is made when the queue is empty and the period has passed; at most one is
// pending per timer, late ticks are not made up. 0 when no timer can be had.
UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, FARPROC callback);
BOOL KillTimer(HWND hwnd, UINT id);

// Cursor.
void GetCursorPos(POINT* point);
void SetCursorPos(int16_t x, int16_t y);  // clamped to the screen
HCURSOR SetCursor(HCURSOR cursor);        // 0 hides the cursor
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);

// Hooks and procedure instances. Every modal loop of the platform calls the WH_MSGFILTER hook
// with its code (MSGF_DIALOGBOX, MSGF_MESSAGEBOX, MSGF_MENU, MSGF_MOVE, MSGF_SIZE) for each
// message before processing it; a nonzero answer drops the message.
HOOKPROC SetWindowsHook(int16_t hookId, HOOKPROC proc);
BOOL UnhookWindowsHook(int16_t hookId, HOOKPROC proc);
LRESULT DefHookProc(int16_t code, WPARAM wParam, LPMSG message, HOOKPROC* nextHook);
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Dialogs. DialogBox runs the template modally and returns the EndDialog result, -1 when the
// dialog cannot be made.
int16_t DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int16_t result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
HWND GetDlgItem(HWND dialog, int16_t id);
int16_t GetDlgCtrlID(HWND hwnd);
void SetDlgItemText(HWND dialog, int16_t id, LPCSTR text);
int16_t GetDlgItemText(HWND dialog, int16_t id, LPSTR buffer, int16_t size);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int16_t id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int16_t id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags);  // the previous state, -1 when no item
int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
void MessageBeep(UINT type);

// Help engine: opens the help file (the Windows directory's copy, else the module's own) at a
// context number in a help window of the platform's. FALSE when the file or topic is missing.
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);

// Resources of the module.
int16_t LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int16_t size);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);  // instance 0: the stock icons IDI_*
// The module's description, as in its module definition. Copies at most size - 1 characters.
int16_t GetModuleDescription(HINSTANCE instance, LPSTR buffer, int16_t size);

// Profile files. A file named without a directory lives in the Windows directory; names with a
// directory part or "..", and sections, keys or values that would break the file's syntax, are
// refused (0 or FALSE, nothing written).
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file);
int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                int16_t size, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
UINT GetWindowsDirectory(LPSTR buffer, UINT size);  // the length; 0 when it does not fit

// Platform extensions: what a Windows 3.1 program got from the C runtime, given by the platform
// so that a run with a fixed clock repeats exactly and a data file is never left torn. A file
// named without a directory (no '/' or '\\') is the one of that name in the Windows directory,
// whatever the length of its path; a path is used as given.
// Seconds since 1970 on the platform's clock (the --clock option sets where it starts).
DWORD GetUnixTime(void);
// Replaces the file with size bytes whole or not at all (a temporary file beside it, flushed,
// renamed over it); FALSE, with the old file as it was, when that cannot be done.
BOOL ReplaceFileWhole(LPCSTR file, const void* data, UINT size);
// Reads at most size bytes from the start of the regular file into buffer and gives the count
// read. FILE_MISSING when there is no file; FILE_UNREADABLE when something is there that cannot
// be read (no permission, an I/O error, a FIFO, a device, a directory). A FIFO or a device is
// never read, so the call never blocks.
#define FILE_MISSING (-1L)
#define FILE_UNREADABLE (-2L)
LONG ReadFileStart(LPCSTR file, void* buffer, UINT size);
// Renames the file, replacing any of the new name; FALSE when it cannot.
BOOL RenameFile(LPCSTR from, LPCSTR to);
// Why the last file call failed: the profile calls (a profile file that is there but cannot be
// read is a failed read; a missing file or key is not), ReplaceFileWhole, ReadFileStart and
// RenameFile. Copies the reason in words for a message ("Permission denied", "No space left on
// device", "the file is read-only") and gives its length; 0 and "" when the last call did not
// fail, or failed on purpose (a copy that writes nothing beside the one that saves).
int16_t GetLastFileError(LPSTR buffer, int16_t size);
// Tells the user of a problem the program cannot show on the screen (a race that could not be
// saved): on stderr, in a browser in its console, and on Windows in the debugger's output and as
// a line of fendash.log in the Windows directory. The text is one line without the program's
// name, which the platform puts before it.
void LogProblem(LPCSTR text);

// Texts.
int16_t lstrcmpi(LPCSTR a, LPCSTR b);
int16_t lstrcmp(LPCSTR a, LPCSTR b);
int16_t lstrlen(LPCSTR text);
LPSTR lstrcpy(LPSTR dest, LPCSTR source);
LPSTR AnsiUpper(LPSTR text);  // in place, in the ANSI code page
// %d %i %u %x %X %c %s (and l-prefixed forms), with flags, width and precision; 16-bit
// arguments for the forms without l; at most 1024 characters. The length written.
int16_t wsprintf(LPSTR buffer, LPCSTR format, ...);
