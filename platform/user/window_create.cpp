// Window classes, and creating, showing, enabling, moving and destroying windows, their texts
// and their words.
#include <algorithm>
#include <cstring>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/core/lparam_pointers.h"
#include "platform/gdi/display_dc.h"
#include "platform/user/menu.h"
#include "platform/user/queue.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

// The comparison ignores case, so "Button" and "BUTTON" name one class, both when registering and
// when looking up.
bool SameName(const std::string& a, const char* b) {
    return lstrcmpi(a.c_str(), b) == 0;
}

const WindowClass* FindClass(LPCSTR name) {
    // An integer passed in place of a name is not a string to read, so it is turned away before
    // the comparison below could dereference it.
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    for (const auto& windowClass : Windows().classes)
        if (SameName(windowClass->name, name))
            return windowClass.get();
    return nullptr;
}

// Starts from the top-level list and switches to the parent's children when there is a live
// parent. It reads the window's record to decide, so it must run before that record is erased; a
// handle that is not in the list changes nothing.
void Unlink(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    std::vector<HWND>* list = &Windows().topLevel;
    if (window != nullptr && window->parent != 0)
        if (Window* parent = LookupWindow(window->parent))
            list = &parent->children;
    list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
}

// Marks the whole subtree before the first WM_DESTROY goes out. A handler that then calls
// DestroyWindow on one of these windows gets FALSE, instead of freeing it in the middle of the
// walk.
void SetSubtreeDestroying(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    window->destroying = true;
    for (HWND child : window->children)
        SetSubtreeDestroying(child);
}

// Goes from the top down: a parent hears WM_DESTROY while its children still exist. The record is
// looked up after the call because the handler may have changed the tree.
void SendDestroy(HWND hwnd) {
    CallProc(hwnd, WM_DESTROY, 0, 0);
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    // A copy, since a handler may add or remove children while the loop runs.
    for (HWND child : std::vector<HWND>(window->children))
        SendDestroy(child);
}

// Goes from the bottom up: children are freed first, so WM_NCDESTROY reaches a parent once they
// are gone. The loop needs its copy because each child's Unlink erases from this same list.
void FreeTree(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    for (HWND child : std::vector<HWND>(window->children))
        FreeTree(child);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    KillWindowTimers(hwnd);
    ForgetSystemMenu(hwnd);
    WindowState& state = Windows();
    // The shared state must not go on naming a window whose record is about to disappear.
    if (state.capture == hwnd)
        state.capture = 0;
    if (state.focus == hwnd)
        state.focus = 0;
    if (state.active == hwnd)
        state.active = 0;
    // Unlink still reads the window's parent, so it comes before the erase at the end, which
    // deletes the Window itself.
    Unlink(hwnd);
    DropSaveBits(hwnd);
    Current().handles().Free(hwnd);
    state.windows.erase(hwnd);
}

// Climbs from the focus window through its parents. Owners are not followed, so focus in an owned
// dialog does not count as focus within its owner.
bool FocusWithin(HWND root) {
    for (HWND hwnd = Windows().focus; hwnd != 0;) {
        if (hwnd == root)
            return true;
        Window* window = LookupWindow(hwnd);
        hwnd = window ? window->parent : 0;
    }
    return false;
}

// Whether the window keeps the screen beneath it while it shows: a top-level window of a
// CS_SAVEBITS class (dialogs, message boxes, menus).
bool SavesBits(const Window& window) {
    return window.parent == 0 && window.windowClass != nullptr &&
           (window.windowClass->wc.style & CS_SAVEBITS) != 0;
}

// Clears a window's visible style and passes activation and focus on.
void Hide(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || !(window->style & WS_VISIBLE))
        return;
    Rect area;
    WindowRects(hwnd, &area, nullptr);
    // The bit must go before the map is asked for: the map is then rebuilt without this window and
    // shows who owns the pixels beneath it.
    window->style &= ~WS_VISIBLE;
    InvalidateVisibility();
    // What it kept beneath goes back at once, before the windows there draw again; once no
    // window shows, the screen keeps the program's last picture.
    Restored restored;
    if (AnyWindowShown())
        restored = RestoreSaveBits(hwnd, VisibilityMap());
    else
        DropSaveBits(hwnd);
    WindowState& state = Windows();
    if (window->parent == 0 && state.active == hwnd)
        ActivateOther(hwnd);
    if (FocusWithin(hwnd))
        SetFocus(0);
    // Capture is also dropped when a window inside the hidden one holds it, or mouse input would
    // keep going to something no longer on screen.
    if (state.capture != 0 && (state.capture == hwnd || IsChild(hwnd, state.capture)))
        state.capture = 0;
    InvalidateScreenArea(area, &restored);
}

}  // namespace

}  // namespace platform

using namespace platform;

// Gives 0 for a description without a procedure or a textual name, for negative extra bytes and
// for a duplicate. Otherwise it keeps its own copy of the strings.
WORD RegisterClass(const WNDCLASS* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->lpszClassName[0] == '\0' || windowClass->cbWndExtra < 0)
        return 0;
    WindowState& state = Windows();
    // A name is taken if the same instance registered it, or if a class with instance 0 has it;
    // another program instance's class does not stand in the way.
    for (const auto& existing : state.classes)
        if (SameName(existing->name, windowClass->lpszClassName) &&
            (existing->wc.hInstance == windowClass->hInstance || existing->wc.hInstance == 0))
            return 0;
    // Each class has its own allocation, because windows keep a plain pointer to it that must
    // survive the growth of the vector.
    auto entry = std::make_unique<WindowClass>();
    entry->wc = *windowClass;
    entry->name = windowClass->lpszClassName;
    if (windowClass->lpszMenuName != nullptr && !IS_INTRESOURCE(windowClass->lpszMenuName))
        entry->menuName = windowClass->lpszMenuName;
    entry->wc.lpszClassName = nullptr;  // the copies above stay valid; the caller's may not
    entry->wc.lpszMenuName = nullptr;
    state.classes.push_back(std::move(entry));
    // The size is read after the push, so the first class gives 0xC001 and success is never 0.
    return WORD(0xC000 + state.classes.size());  // an atom-like number
}

// Builds the record, gives it a handle, links it into the tree and only then sends messages, so
// that handlers can already use the handle. The window's procedure may refuse or destroy the
// window on the way; the caller then gets 0.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int16_t x,
                    int16_t y, int16_t width, int16_t height, HWND parent, HMENU menu,
                    HINSTANCE instance, LPARAM createParam) {
    const WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr)
        return 0;
    // A child cannot do without a live parent. For other windows 0 is allowed, but a handle that
    // is given must be good.
    if ((style & WS_CHILD) && LookupWindow(parent) == nullptr)
        return 0;
    if (parent != 0 && LookupWindow(parent) == nullptr)
        return 0;
    WindowState& state = Windows();
    auto window = std::make_unique<Window>();
    window->windowClass = windowClass;
    window->proc = windowClass->wc.lpfnWndProc;
    window->style = style & ~WS_VISIBLE;  // shown once created
    window->exStyle = exStyle;
    // The low style bits mean different things to different classes, so this one is read as a
    // modal frame only for the dialog class.
    if (style & DS_MODALFRAME && windowClass->name == "#32770")
        window->exStyle |= WS_EX_DLGMODALFRAME;
    window->text = windowName != nullptr && !IS_INTRESOURCE(windowName) ? windowName : "";
    // Negative sizes count as zero: x 10 with width -5 gives left 10 and right 10, never an
    // inverted rectangle.
    window->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    // The menu argument serves as the identifier for a child. A pop-up made with a button as its
    // parent is owned by the button's top-level window, not by the button.
    if (style & WS_CHILD) {
        window->parent = parent;
        window->id = menu;
    } else if (parent != 0) {
        window->owner = TopLevelOf(parent);
    }
    window->instance = instance;
    window->serial = state.nextSerial++;
    window->extra.assign(size_t(windowClass->wc.cbWndExtra), 0);
    // Taken before ownership moves into the map. The move does not relocate the Window, so the
    // pointer holds for as long as the window exists.
    Window* raw = window.get();
    HWND hwnd = Current().handles().Allocate(HandleKind::Window, raw);
    // Nothing is linked yet, so returning here simply lets the unique_ptr free the record.
    if (hwnd == 0)
        return 0;
    raw->hwnd = hwnd;
    state.windows.emplace(hwnd, std::move(window));
    if (raw->parent != 0)
        LookupWindow(raw->parent)->children.push_back(hwnd);  // children join at the bottom
    else
        state.topLevel.insert(state.topLevel.begin() + TopOfBand(*raw), hwnd);
    if (state.firstTopLevel == 0 && raw->parent == 0)
        state.firstTopLevel = hwnd;

    // WM_NCCREATE refuses with 0, WM_CREATE with -1. The tests stop at the first failure, so
    // WM_CREATE is not sent after a refusal, and IsWindow follows each call because a handler may
    // destroy its own window.
    if (CallProc(hwnd, WM_NCCREATE, 0, createParam) == 0 || !IsWindow(hwnd) ||
        CallProc(hwnd, WM_CREATE, 0, createParam) == -1 || !IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return 0;
    }
    raw->created = true;
    RECT client;
    GetClientRect(hwnd, &client);
    // The size sent is that of the client area, width in the low word and height in the high word.
    CallProc(hwnd, WM_SIZE, 0, MAKELONG(client.right, client.bottom));
    CallProc(hwnd, WM_MOVE, 0, MAKELONG(raw->rect.left, raw->rect.top));
    // Tests the caller's style, as the record's own visible bit was cleared above.
    if ((style & WS_VISIBLE) && IsWindow(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : 0;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int16_t x, int16_t y,
                  int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  LPARAM createParam) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu,
                          instance, createParam);
}

// Works in passes: owned windows, hiding, WM_DESTROY through the intact tree, then freeing. A
// second call for a window already being destroyed gives FALSE.
BOOL DestroyWindow(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || window->destroying)
        return FALSE;
    WindowState& state = Windows();
    // Owned windows go first.
    std::vector<std::pair<uint32_t, HWND>> owned;
    // Handles are collected first, because destroying one changes the top-level list being walked.
    for (HWND other : state.topLevel)
        if (Window* w = LookupWindow(other); w != nullptr && w->owner == hwnd)
            owned.push_back({w->serial, other});
    // Sorting through reverse iterators puts the highest serial first: owned windows with serials
    // 3, 7 and 5 go in the order 7, 5, 3.
    std::sort(owned.rbegin(), owned.rend());
    for (auto [serial, other] : owned)
        DestroyWindow(other);
    // Handlers of the owned windows have run and may have destroyed this one, so the earlier
    // pointer cannot be used.
    window = LookupWindow(hwnd);
    if (window == nullptr || window->destroying)
        return FALSE;
    Hide(hwnd);
    // Hide returns early for a window that was not visible, so the focus may still be inside.
    if (FocusWithin(hwnd))
        SetFocus(0);
    SetSubtreeDestroying(hwnd);
    SendDestroy(hwnd);
    FreeTree(hwnd);
    InvalidateVisibility();
    return TRUE;
}

// Returns whether the window was visible before, not whether the call worked. Every command but
// SW_HIDE shows the window; they differ here only in whether it is activated.
BOOL ShowWindow(HWND hwnd, int16_t command) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (wasVisible) {
            CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
            Hide(hwnd);
        }
        return wasVisible;
    }
    if (!wasVisible) {
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        window = LookupWindow(hwnd);
        if (window == nullptr)
            return FALSE;
        // The pixels are saved while the visible bit is still clear, so that the map names the
        // windows underneath and not this one.
        if (SavesBits(*window)) {
            Rect area;
            WindowRects(hwnd, &area, nullptr);
            SaveBitsUnder(hwnd, area, VisibilityMap());
        }
        window->style |= WS_VISIBLE;
        InvalidateVisibility();
        InvalidateTree(hwnd);
    }
    // A drop-down menu or an outline shows without taking the activation from the window
    // it belongs to.
    const bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
    // This also runs for a window that was already visible, so showing it again can bring the
    // activation to it. Children and disabled windows are left out.
    if (activate && window->parent == 0 && !(window->style & WS_DISABLED))
        ActivateWindow(hwnd, WA_ACTIVE, Refusal::Honoured);
    return wasVisible;
}

// Returns whether the window was disabled before: disabling an enabled window gives FALSE although
// it succeeded.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    // Nothing changes, so no WM_ENABLE goes out: enabling an enabled window compares true with
    // true and returns here.
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (!enable) {
        // The focus leaves before the window is disabled, and the record is looked up again
        // because that may run window procedures.
        if (FocusWithin(hwnd))
            SetFocus(0);
        window = LookupWindow(hwnd);
        if (window == nullptr)
            return FALSE;
        window->style |= WS_DISABLED;
        if (Windows().capture == hwnd)
            Windows().capture = 0;
    } else {
        window->style &= ~WS_DISABLED;
    }
    CallProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// The text travels as WM_SETTEXT, so the window's own procedure decides what to do with it. A null
// text is sent as an empty one.
void SetWindowText(HWND hwnd, LPCSTR text) {
    if (LookupWindow(hwnd) == nullptr)
        return;
    ScopedPointerParam param(text != nullptr ? text : "");
    SendMessage(hwnd, WM_SETTEXT, 0, param.value());
}

int16_t GetWindowText(HWND hwnd, LPSTR buffer, int16_t size) {
    if (LookupWindow(hwnd) == nullptr || buffer == nullptr || size <= 0)
        return 0;
    // The caller gets an empty string even if the procedure writes nothing.
    buffer[0] = '\0';
    ScopedPointerParam param(buffer);
    return int16_t(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), param.value()));
}

int16_t GetWindowTextLength(HWND hwnd) {
    if (LookupWindow(hwnd) == nullptr)
        return 0;
    return int16_t(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Changes the rectangle first, then sends WM_MOVE and WM_SIZE as needed, and last repaints what
// was uncovered.
void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    Rect before;
    // This one is in screen pixels, for the repainting; the next is in the window's own
    // coordinates, for finding out what changed.
    WindowRects(hwnd, &before, nullptr);
    Rect old = window->rect;
    window->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    InvalidateVisibility();
    Restored restored;
    if (SavesBits(*window) && (window->style & WS_VISIBLE)) {
        // What lies beneath it at its new place: the map without it, for a moment.
        window->style &= ~WS_VISIBLE;
        InvalidateVisibility();
        Rect area;
        WindowRects(hwnd, &area, nullptr);
        restored = MoveSaveBits(hwnd, area, VisibilityMap());
        // The map was rebuilt without the window, so after the bit returns it must be marked stale
        // once more.
        window->style |= WS_VISIBLE;
        InvalidateVisibility();
    }
    // Each message goes out only for its own change: going from 100x50 to 120x50 at the same
    // corner sends WM_SIZE alone.
    if (old.left != window->rect.left || old.top != window->rect.top)
        CallProc(hwnd, WM_MOVE, 0, MAKELONG(x, y));
    if (LookupWindow(hwnd) == nullptr)
        return;
    if (old.right - old.left != width || old.bottom - old.top != height) {
        RECT client;
        GetClientRect(hwnd, &client);
        CallProc(hwnd, WM_SIZE, 0, MAKELONG(client.right, client.bottom));
    }
    if (!ShownWithAncestors(hwnd))
        return;
    // What the move uncovered and no kept pixel gave back is repainted, or the old picture
    // would stay.
    InvalidateScreenArea(before, &restored);
    if (repaint)
        InvalidateTree(hwnd);
}

WORD GetWindowWord(HWND hwnd, int16_t index) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    switch (index) {
        case GWW_HINSTANCE:
            return window->instance;
        case GWW_HWNDPARENT:
            // One index serves both relations: a child gives its parent, another window its owner,
            // or 0 if it has none.
            return window->parent != 0 ? window->parent : window->owner;
        case GWW_ID:
            return window->id;
        default:
            // The whole word must fit: with 4 extra bytes, index 2 is the last one accepted. The
            // low byte comes first, so bytes 0x34, 0x12 read as 0x1234.
            if (index >= 0 && size_t(index) + 2 <= window->extra.size())
                return WORD(window->extra[index] | (window->extra[index + 1] << 8));
            return 0;
    }
}

LONG GetWindowLong(HWND hwnd, int16_t index) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    switch (index) {
        case GWL_STYLE:
            return LONG(window->style);
        case GWL_EXSTYLE:
            return LONG(window->exStyle);
        case GWL_WNDPROC:
            return ProcToLong(window->proc);
        default:
            if (index >= 0 && size_t(index) + 4 <= window->extra.size()) {
                const uint8_t* p = &window->extra[index];
                // Widening to DWORD before the shifts keeps the top byte from being shifted into
                // the sign of an int.
                return LONG(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24);
            }
            return 0;
    }
}

LONG SetWindowLong(HWND hwnd, int16_t index, LONG value) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    // Read before anything is written, since the previous value is the result.
    LONG old = GetWindowLong(hwnd, index);
    switch (index) {
        case GWL_STYLE:
            window->style = DWORD(value);
            InvalidateVisibility();
            return old;
        case GWL_EXSTYLE:
            window->exStyle = DWORD(value);
            InvalidateVisibility();  // the frame, and so the client area, may change with it
            return old;
        case GWL_WNDPROC: {
            WNDPROC proc = LongToProc(value);
            // A value that names no procedure leaves the present one in place, as calls to the
            // window depend on it.
            if (proc == nullptr)
                return 0;
            window->proc = proc;
            return old;
        }
        default:
            if (index >= 0 && size_t(index) + 4 <= window->extra.size()) {
                // Writes the low byte first, in the order GetWindowLong reads: -2 is stored as FE
                // FF FF FF.
                for (int i = 0; i < 4; ++i)
                    window->extra[index + i] = uint8_t(DWORD(value) >> (8 * i));
                return old;
            }
            return 0;
    }
}
