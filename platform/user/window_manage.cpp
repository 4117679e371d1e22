// Window classes, creating, showing, moving and destroying windows, their texts and words, and
// the update regions behind WM_PAINT.
#include <algorithm>
#include <cstring>
#include <set>

#include "display/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/message_internal.h"
#include "platform/core/lparam_pointers.h"
#include "platform/kernel/resources.h"
#include "platform/user/window_internal.h"
#include "shell/user.h"

namespace platform {

namespace {

// lstrcmpi compares without regard to case, so a class registered as "Button" is also found as
// "BUTTON".
bool SameName(const std::string& a, const char* b) {
    return lstrcmpi(a.c_str(), b) == 0;
}

// Gives the first match in order of registration. The classes are held by unique_ptr, so the
// pointer that a Window keeps in windowClass stays good when the vector grows.
const WindowClass* FindClass(LPCSTR name) {
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    for (const auto& windowClass : Windows().classes)
        if (SameName(windowClass->name, name))
            return windowClass.get();
    return nullptr;
}

// An owned window counts as topmost when an owner further up its chain has WS_EX_TOPMOST, even if
// it lacks the style itself. Without this, raising a topmost window's dialog would put it below
// its owner.
bool InTopmostBand(const Window& window) {
    if (window.exStyle & WS_EX_TOPMOST)
        return true;
    Window* owner = LookupWindow(window.owner);
    return owner != nullptr && InTopmostBand(*owner);
}

// Where a new or raised window of a band goes in the top-level list.
size_t TopOfBand(const Window& window) {
    const std::vector<HWND>& list = Windows().topLevel;
    // A topmost window goes in front of the whole list, the other topmost windows included.
    if (InTopmostBand(window))
        return 0;
    size_t index = 0;
    // Counts the topmost windows at the head of the list. With two topmost windows followed by two
    // plain ones the result is 2, the place just above the first plain window. A handle that no
    // longer resolves also ends the band.
    while (index < list.size()) {
        Window* other = LookupWindow(list[index]);
        if (other == nullptr || !InTopmostBand(*other))
            break;
        ++index;
    }
    return index;
}

// Takes the window out of its parent's children or out of the top-level list. The parent is found
// through the window itself, so this has to run before the window leaves the map. A handle that is
// not in the list changes nothing.
void Unlink(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    std::vector<HWND>* list = &Windows().topLevel;
    if (window != nullptr && window->parent != 0)
        if (Window* parent = LookupWindow(window->parent))
            list = &parent->children;
    list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
}

// Adds an area in client coordinates to the update region, first clipped to the client area. The
// region is one bounding box: (0,0,10,10) joined with (50,50,60,60) becomes (0,0,60,60), so pixels
// between the two are repainted as well.
void MarkUpdate(Window& window, const Rect& clientArea, bool erase, bool frame) {
    Rect client;
    WindowRects(window.hwnd, nullptr, &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    Rect r{std::max(clientArea.left, 0), std::max(clientArea.top, 0),
           std::min(clientArea.right, width), std::min(clientArea.bottom, height)};
    bool any = r.left < r.right && r.top < r.bottom;
    if (!any && !frame)
        return;
    if (any) {
        // An empty rectangle can be stored while hasUpdate is set, after a call that marked only
        // the frame. It is replaced and not joined, since its zeros would stretch the box to the
        // client origin.
        if (window.hasUpdate && window.update.left < window.update.right &&
            window.update.top < window.update.bottom) {
            window.update = {
                std::min(window.update.left, r.left), std::min(window.update.top, r.top),
                std::max(window.update.right, r.right), std::max(window.update.bottom, r.bottom)};
        } else {
            window.update = r;
        }
    }
    // Set even when only the frame is dirty: NextWindowToPaint looks at hasUpdate alone, and it is
    // the BeginPaint of that WM_PAINT which sends WM_NCPAINT.
    window.hasUpdate = true;
    // Erase and frame requests add up. A later call without them does not cancel an earlier one
    // that is still waiting for BeginPaint or ValidateRect.
    window.updateErase = window.updateErase || erase;
    window.ncDirty = window.ncDirty || frame;
}

// A whole window and its descendants need painting.
void InvalidateTree(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    // 1 << 15 is 32768, one more than the largest 16-bit coordinate, so the rectangle covers any
    // window size the calls accept; MarkUpdate cuts it down to the client area.
    MarkUpdate(*window, {0, 0, 1 << 15, 1 << 15}, true, true);
    for (HWND child : std::vector<HWND>(window->children))
        InvalidateTree(child);
}

// True only when the walk reaches a window without a parent and each window passed had WS_VISIBLE.
// A bad handle at the start or on the way gives false. Owners play no part, as only parent is
// followed.
bool ShownWithAncestors(HWND hwnd) {
    for (Window* window = LookupWindow(hwnd); window != nullptr;
         window = LookupWindow(window->parent)) {
        if (!(window->style & WS_VISIBLE))
            return false;
        if (window->parent == 0)
            return true;
    }
    return false;
}

// Flags the whole subtree before WM_DESTROY goes out, so that a procedure calling DestroyWindow on
// one of these windows gets FALSE and does not start a second teardown. Owned windows are not in
// the subtree; DestroyWindow deals with them earlier.
void SetSubtreeDestroying(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    window->destroying = true;
    for (HWND child : window->children)
        SetSubtreeDestroying(child);
}

// WM_DESTROY goes to a parent before its children, while all of them still exist. The window is
// looked up after the call and the child list is copied, because the procedures run here may
// change both.
void SendDestroy(HWND hwnd) {
    CallProc(hwnd, WM_DESTROY, 0, 0);
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    for (HWND child : std::vector<HWND>(window->children))
        SendDestroy(child);
}

// Frees from the bottom up: the children are gone by the time their parent gets WM_NCDESTROY, and
// that message still arrives with a working handle.
void FreeTree(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    for (HWND child : std::vector<HWND>(window->children))
        FreeTree(child);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    // Comes after WM_NCDESTROY, so a timer started in that last message is removed too.
    KillWindowTimers(hwnd);
    WindowState& state = Windows();
    // The three handles are cleared directly and not through SetFocus or ActivateWindow, so no
    // more messages go to a window that is being freed.
    if (state.capture == hwnd)
        state.capture = 0;
    if (state.focus == hwnd)
        state.focus = 0;
    if (state.active == hwnd)
        state.active = 0;
    // The order matters: Unlink still needs the lookup, the handle was allocated with the raw
    // pointer and so goes before the object, and the erase destroys the Window itself.
    Unlink(hwnd);
    Current().handles().Free(hwnd);
    state.windows.erase(hwnd);
}

// Climbs from the focus window through its parents, so the focus counts when it is on root or on a
// descendant at any depth. Focus in a window that root merely owns does not count.
bool FocusWithin(HWND root) {
    for (HWND hwnd = Windows().focus; hwnd != 0;) {
        if (hwnd == root)
            return true;
        Window* window = LookupWindow(hwnd);
        hwnd = window ? window->parent : 0;
    }
    return false;
}

// Clears a window's visible style and passes activation and focus on.
void Hide(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || !(window->style & WS_VISIBLE))
        return;
    // The area is measured first, because activation and focus changes below run window procedures
    // that may move or destroy the window.
    Rect area;
    WindowRects(hwnd, &area, nullptr);
    // The style goes and the visibility map is invalidated before InvalidateScreenArea runs at the
    // end. With the old map the pixels would still belong to this window, and the ones beneath
    // would not be repainted.
    window->style &= ~WS_VISIBLE;
    InvalidateVisibility();
    WindowState& state = Windows();
    if (window->parent == 0 && state.active == hwnd)
        ActivateOther(hwnd);
    if (FocusWithin(hwnd))
        SetFocus(0);
    // A capture held by the window or a descendant is dropped, or mouse input would keep going to
    // something no longer on the screen.
    if (state.capture != 0 && (state.capture == hwnd || IsChild(hwnd, state.capture)))
        state.capture = 0;
    InvalidateScreenArea(area);
}

// Tokens for window procedures in 32-bit values.
struct ProcTable {
    // The index of an entry is part of its token. Entries are only appended, so tokens handed out
    // earlier keep their meaning.
    std::vector<WNDPROC> procs;
};
// The top byte marks a value as a token and the low 24 bits hold the index: the third procedure
// gets 0x57000002.
constexpr LONG kProcTag = 0x57000000;

}  // namespace

LONG ProcToLong(WNDPROC proc) {
    if (proc == nullptr)
        return 0;
    // A procedure already in the table gets its old token back, so tokens can be compared for
    // equality and repeated calls do not grow the table.
    std::vector<WNDPROC>& procs = Current().Get<ProcTable>().procs;
    auto it = std::find(procs.begin(), procs.end(), proc);
    if (it == procs.end()) {
        procs.push_back(proc);
        it = procs.end() - 1;
    }
    return kProcTag | LONG(it - procs.begin());
}

WNDPROC LongToProc(LONG value) {
    std::vector<WNDPROC>& procs = Current().Get<ProcTable>().procs;
    // A value without the tag, or with an index past the end, gives nullptr. SetWindowLong relies
    // on this to refuse a number that did not come from ProcToLong.
    if ((value & 0xFF000000) != kProcTag)
        return nullptr;
    size_t index = size_t(value & 0x00FFFFFF);
    return index < procs.size() ? procs[index] : nullptr;
}

// Calls the procedure at once, without the message queue. The procedure may destroy the window, so
// callers must look up their Window pointer again before using it.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || window->proc == nullptr)
        return 0;
    return window->proc(hwnd, message, wParam, lParam);
}

void BringToTop(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    if (window->parent != 0) {
        Window* parent = LookupWindow(window->parent);
        if (parent == nullptr)
            return;
        // A child moves only among its siblings. The owned windows handled below are top-level, so
        // this branch can return early.
        std::vector<HWND>& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
        list.insert(list.begin(), hwnd);
        InvalidateVisibility();
        return;
    }
    std::vector<HWND>& list = Windows().topLevel;
    // Removed before TopOfBand counts, so that the index it returns fits the list the handle is
    // inserted into.
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    list.insert(list.begin() + TopOfBand(*window), hwnd);
    InvalidateVisibility();
    // Owned windows stay above their owner, in their present order.
    std::vector<HWND> owned;
    for (HWND other : list)
        if (Window* w = LookupWindow(other); w != nullptr && w->owner == hwnd)
            owned.push_back(other);
    // The owned windows were gathered first because each BringToTop reorders the list. They are
    // raised from the lowest up: with P above Q, Q is raised first and then P, which leaves P
    // above Q again. The recursion carries along windows owned by these in turn.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        BringToTop(*it);
}

// Each entry of the visibility map is the handle of the window seen at that pixel, or 0 for none.
// The scan builds one bounding box per window, so a window that is fully covered within the area
// is not marked.
void InvalidateScreenArea(const Rect& area) {
    const uint16_t* map = VisibilityMap();
    int width = ScreenWidth(), height = ScreenHeight();
    std::map<HWND, Rect> boxes;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, height); ++y) {
        const uint16_t* row = map + size_t(y) * width;
        for (int x = std::max(area.left, 0); x < std::min(area.right, width); ++x) {
            if (row[x] == 0)
                continue;
            // The first pixel found starts a box of one pixel. Rows are scanned downwards, so its
            // top is already right and only left, right and bottom can grow.
            auto [it, fresh] = boxes.try_emplace(row[x], Rect{x, y, x + 1, y + 1});
            if (!fresh) {
                Rect& box = it->second;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.bottom = y + 1;
            }
        }
    }
    for (const auto& [hwnd, box] : boxes) {
        Window* window = LookupWindow(hwnd);
        Rect outer, client;
        if (window == nullptr || !WindowRects(hwnd, &outer, &client))
            continue;
        // A box that reaches outside the client rectangle touches the border or caption, so the
        // window needs WM_NCPAINT as well.
        bool frame = box.left < client.left || box.top < client.top || box.right > client.right ||
                     box.bottom > client.bottom;
        // From screen to client coordinates: a box starting at x = 110 in a client area starting
        // at 104 becomes 6. Negative results, from the frame, are clipped by MarkUpdate.
        MarkUpdate(*window,
                   {box.left - client.left, box.top - client.top, box.right - client.left,
                    box.bottom - client.top},
                   true, frame);
    }
}

// Which window WM_PAINT goes to next (topmost first, a parent before its children), or 0.
HWND NextWindowToPaint(HWND filter) {
    std::vector<HWND> pending(Windows().topLevel);
    // pending is a stack popped from the back, so the list is reversed to bring the topmost window
    // out first. Children are pushed in reverse below for the same reason.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        HWND hwnd = pending.back();
        pending.pop_back();
        Window* window = LookupWindow(hwnd);
        // A hidden window is dropped before its children are pushed, so nothing under it is
        // painted even if the children have WS_VISIBLE.
        if (window == nullptr || !(window->style & WS_VISIBLE))
            continue;
        // A filter admits the window itself and its descendants. A window that does not match
        // still has its children pushed, because the filter window may lie deeper in the tree.
        if (window->hasUpdate && (filter == 0 || filter == hwnd || IsChild(filter, hwnd)))
            return hwnd;
        for (auto it = window->children.rbegin(); it != window->children.rend(); ++it)
            pending.push_back(*it);
    }
    return 0;
}

}  // namespace platform

using namespace platform;

WORD RegisterClass(const WNDCLASS* windowClass) {
    // A negative cbWndExtra is refused here because CreateWindowEx converts it to size_t to size
    // the extra bytes.
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->lpszClassName[0] == '\0' || windowClass->cbWndExtra < 0)
        return 0;
    WindowState& state = Windows();
    // A name is taken when the same instance registered it, or when it was registered with an
    // hInstance of 0, which blocks it for every instance.
    for (const auto& existing : state.classes)
        if (SameName(existing->name, windowClass->lpszClassName) &&
            (existing->wc.hInstance == windowClass->hInstance || existing->wc.hInstance == 0))
            return 0;
    auto entry = std::make_unique<WindowClass>();
    entry->wc = *windowClass;
    entry->name = windowClass->lpszClassName;
    if (windowClass->lpszMenuName != nullptr && !IS_INTRESOURCE(windowClass->lpszMenuName))
        entry->menuName = windowClass->lpszMenuName;
    entry->wc.lpszClassName = nullptr;  // the copies above stay valid; the caller's may not
    entry->wc.lpszMenuName = nullptr;
    state.classes.push_back(std::move(entry));
    // Counted after the push, so the first class gets 0xC001; 0 is left to mean failure.
    return WORD(0xC000 + state.classes.size());  // an atom-like number
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int16_t x,
                    int16_t y, int16_t width, int16_t height, HWND parent, HMENU menu,
                    HINSTANCE instance, LPARAM createParam) {
    const WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr)
        return 0;
    // WS_CHILD requires a live parent, and a parent of 0 fails here as well. Other windows may
    // pass 0, but a nonzero handle must be good.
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
    // The low style bits mean different things to different classes, so DS_MODALFRAME is read as
    // such only for the dialog class.
    if (style & DS_MODALFRAME && windowClass->name == "#32770")
        window->exStyle |= WS_EX_DLGMODALFRAME;
    window->text = windowName != nullptr && !IS_INTRESOURCE(windowName) ? windowName : "";
    // Negative sizes become 0, which keeps right and bottom from falling before left and top.
    window->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    if (style & WS_CHILD) {
        window->parent = parent;
        window->id = menu;
    } else if (parent != 0) {
        // The owner is always a top-level window: a pop-up created with a button as parent is
        // owned by the window at the root of the button's tree.
        window->owner = TopLevelOf(parent);
    }
    window->instance = instance;
    window->serial = state.nextSerial++;
    window->extra.assign(size_t(windowClass->wc.cbWndExtra), 0);
    Window* raw = window.get();
    // If no handle can be had, the unique_ptr frees the window, and nothing needs undoing because
    // it is not yet in any list.
    HWND hwnd = Current().handles().Allocate(HandleKind::Window, raw);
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

    // WM_CREATE is sent only after WM_NCCREATE answered nonzero. IsWindow is asked after each
    // message because the procedure may have destroyed the window itself; DestroyWindow then just
    // returns FALSE. A refused window that still exists goes through the full teardown, so its
    // procedure gets WM_DESTROY and WM_NCDESTROY.
    if (CallProc(hwnd, WM_NCCREATE, 0, createParam) == 0 || !IsWindow(hwnd) ||
        CallProc(hwnd, WM_CREATE, 0, createParam) == -1 || !IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return 0;
    }
    raw->created = true;
    RECT client;
    GetClientRect(hwnd, &client);
    CallProc(hwnd, WM_SIZE, 0, MAKELONG(client.right, client.bottom));
    CallProc(hwnd, WM_MOVE, 0, MAKELONG(raw->rect.left, raw->rect.top));
    // The style was stored without WS_VISIBLE, so ShowWindow sees a hidden window and goes through
    // WM_SHOWWINDOW, painting and activation.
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

BOOL DestroyWindow(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    // A window already being torn down is refused, which ends recursion from its own WM_DESTROY
    // handler.
    if (window == nullptr || window->destroying)
        return FALSE;
    WindowState& state = Windows();
    // Owned windows go first.
    std::vector<std::pair<uint32_t, HWND>> owned;
    // Gathered before any is destroyed, since each DestroyWindow edits the top-level list.
    for (HWND other : state.topLevel)
        if (Window* w = LookupWindow(other); w != nullptr && w->owner == hwnd)
            owned.push_back({w->serial, other});
    // Sorting through reverse iterators gives descending order, so the newest goes first: serials
    // 3, 7 and 5 are destroyed as 7, 5, 3.
    std::sort(owned.rbegin(), owned.rend());
    for (auto [serial, other] : owned)
        DestroyWindow(other);
    // The procedures of the owned windows have run by now and may have destroyed this window too.
    window = LookupWindow(hwnd);
    if (window == nullptr || window->destroying)
        return FALSE;
    Hide(hwnd);
    // Hide returns early for a window without WS_VISIBLE, so the focus is checked once more for
    // windows that were never shown.
    if (FocusWithin(hwnd))
        SetFocus(0);
    // Flags first, then WM_DESTROY from the top down, then WM_NCDESTROY and freeing from the
    // bottom up. The later passes run window procedures and depend on the flags being set.
    SetSubtreeDestroying(hwnd);
    SendDestroy(hwnd);
    FreeTree(hwnd);
    InvalidateVisibility();
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int16_t command) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    // The result tells whether the window was visible before, not whether the call worked. Only
    // its own style bit counts; a child of a hidden parent can still give TRUE.
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (wasVisible) {
            CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
            Hide(hwnd);
        }
        return wasVisible;
    }
    if (!wasVisible) {
        // WM_SHOWWINDOW goes out before the style changes, so the procedure still sees the old
        // state. It may also destroy the window, hence the new lookup.
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        window = LookupWindow(hwnd);
        if (window == nullptr)
            return FALSE;
        window->style |= WS_VISIBLE;
        InvalidateVisibility();
        InvalidateTree(hwnd);
    }
    // Reached for a window that was already visible too, so showing it again activates it.
    // Children and disabled windows are left out.
    if (window->parent == 0 && !(window->style & WS_DISABLED))
        ActivateWindow(hwnd, WA_ACTIVE, Refusal::Honoured);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
    return ShownWithAncestors(hwnd);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    // Nothing to do when the state is already as asked: enabling an enabled window compares true
    // with true and returns without WM_ENABLE.
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (!enable) {
        // The focus leaves while the window is still enabled. SetFocus can run window procedures,
        // so the pointer is fetched again afterwards.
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
    // Sent after the style change, so a handler that calls IsWindowEnabled gets the new state. The
    // result is the state before the call.
    CallProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    return window != nullptr && !(window->style & WS_DISABLED);
}

HWND GetParent(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    // A top-level window reports its owner here, so a nonzero result does not prove that the
    // window is a child; IsChild follows real parents only.
    return window->parent != 0 ? window->parent : window->owner;
}

// True for descendants at any depth, but not for the window itself or for windows it owns.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    while (window != nullptr && window->parent != 0) {
        if (window->parent == parent)
            return TRUE;
        window = LookupWindow(window->parent);
    }
    return FALSE;
}

void SetWindowText(HWND hwnd, LPCSTR text) {
    if (LookupWindow(hwnd) == nullptr)
        return;
    // The text travels as a message, so a window procedure can store or show it in its own way.
    // The parameter object is a named local and lives until SendMessage has returned.
    ScopedPointerParam param(text != nullptr ? text : "");
    SendMessage(hwnd, WM_SETTEXT, 0, param.value());
}

int16_t GetWindowText(HWND hwnd, LPSTR buffer, int16_t size) {
    if (LookupWindow(hwnd) == nullptr || buffer == nullptr || size <= 0)
        return 0;
    // Emptied first, so the caller gets a valid string even if the procedure leaves WM_GETTEXT
    // unanswered.
    buffer[0] = '\0';
    ScopedPointerParam param(buffer);
    return int16_t(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), param.value()));
}

int16_t GetWindowTextLength(HWND hwnd) {
    if (LookupWindow(hwnd) == nullptr)
        return 0;
    return int16_t(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    Rect before;
    // The old screen rectangle must be taken before rect changes; it is what gets repainted at the
    // end.
    WindowRects(hwnd, &before, nullptr);
    Rect old = window->rect;
    window->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    InvalidateVisibility();
    // WM_MOVE and WM_SIZE are each sent only for a real change. The handler may destroy the
    // window, so the comparison below uses the copy in old and not the Window.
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
    // What the move uncovered is repainted in any case, or the old picture would stay.
    InvalidateScreenArea(before);
    if (repaint)
        InvalidateTree(hwnd);
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (hwnd == 0) {
        for (HWND top : std::vector<HWND>(Windows().topLevel))
            InvalidateTree(top);
        return;
    }
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    // No rectangle means the whole client area. The frame is not marked and children are not
    // visited, unlike in InvalidateTree.
    Rect area = rect ? Rect{rect->left, rect->top, rect->right, rect->bottom}
                     : Rect{0, 0, 1 << 15, 1 << 15};
    MarkUpdate(*window, area, erase != 0, false);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    // The update region is kept as one rectangle: it goes when the rectangle covers it.
    if (rect == nullptr ||
        (rect->left <= window->update.left && rect->top <= window->update.top &&
         rect->right >= window->update.right && rect->bottom >= window->update.bottom)) {
        // A rectangle covering only part of the region changes nothing: with (0,0,60,60) pending,
        // validating (0,0,60,30) leaves all of it. A full cover also cancels the pending erase and
        // frame painting.
        window->hasUpdate = false;
        window->updateErase = false;
        window->ncDirty = false;
        window->update = {};
    }
}

// Sends WM_PAINT at once instead of waiting for NextWindowToPaint to choose the window. Its
// children keep their own pending updates.
void UpdateWindow(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window != nullptr && window->hasUpdate && ShownWithAncestors(hwnd))
        SendMessage(hwnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || paint == nullptr)
        return 0;
    if (window->ncDirty) {
        // Cleared before the message, so a BeginPaint reached from the WM_NCPAINT handler does not
        // send it again.
        window->ncDirty = false;
        CallProc(hwnd, WM_NCPAINT, 1, 0);
        window = LookupWindow(hwnd);
        if (window == nullptr)
            return 0;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    Rect area = window->hasUpdate ? window->update : Rect{};
    bool erase = window->updateErase;
    // The region is saved in area and cleared before the erase and the drawing, so whatever is
    // invalidated during them stays pending for another WM_PAINT.
    window->hasUpdate = false;
    window->updateErase = false;
    window->update = {};
    HDC hdc = GetDC(hwnd);
    // The clip is set before WM_ERASEBKGND, which keeps the erase inside the update area as well.
    // With no update pending the clip is empty.
    if (DeviceContext* dc = LookupDc(hdc)) {
        dc->clipped = true;
        dc->clip = area;
    }
    paint->hdc = hdc;
    paint->fErase = FALSE;
    paint->rcPaint = {int16_t(area.left), int16_t(area.top), int16_t(area.right),
                      int16_t(area.bottom)};
    // fErase becomes TRUE only when an erase was due and the procedure answered 0, which leaves
    // the background to the caller.
    if (erase)
        paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, hdc, 0) == 0 ? TRUE : FALSE;
    return hdc;
}

// Only the device context is given back; BeginPaint has already cleared the update region.
void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint != nullptr)
        ReleaseDC(hwnd, paint->hdc);
}

// Adds the screen position of the client area's corner; ScreenToClient subtracts it. For a bad
// window the point stays as it was.
void ClientToScreen(HWND hwnd, POINT* point) {
    Rect client;
    if (point == nullptr || !WindowRects(hwnd, nullptr, &client))
        return;
    point->x = int16_t(point->x + client.left);
    point->y = int16_t(point->y + client.top);
}

void ScreenToClient(HWND hwnd, POINT* point) {
    Rect client;
    if (point == nullptr || !WindowRects(hwnd, nullptr, &client))
        return;
    point->x = int16_t(point->x - client.left);
    point->y = int16_t(point->y - client.top);
}

HWND WindowFromPoint(POINT point) {
    // Keeps the index into the map in range. On a screen 640 wide, the point (10,2) reads entry 2
    // * 640 + 10 = 1290.
    if (point.x < 0 || point.y < 0 || point.x >= ScreenWidth() || point.y >= ScreenHeight())
        return 0;
    HWND hwnd = VisibilityMap()[size_t(point.y) * ScreenWidth() + point.x];
    // Disabled child windows are passed over for their parents.
    for (Window* window = LookupWindow(hwnd);
         window != nullptr && window->parent != 0 && (window->style & WS_DISABLED);
         window = LookupWindow(hwnd))
        hwnd = window->parent;
    return hwnd;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    // Owner and first child come from the window itself; the other relations need its place among
    // its siblings.
    if (relation == GW_OWNER)
        return window->owner;
    if (relation == GW_CHILD)
        return window->children.empty() ? 0 : window->children.front();
    const std::vector<HWND>* list = &Windows().topLevel;
    if (window->parent != 0) {
        Window* parent = LookupWindow(window->parent);
        if (parent == nullptr)
            return 0;
        list = &parent->children;
    }
    auto it = std::find(list->begin(), list->end(), hwnd);
    if (it == list->end())
        return 0;
    switch (relation) {
        case GW_HWNDFIRST:
            return list->front();
        case GW_HWNDLAST:
            return list->back();
        // The lists run from the topmost down, so next is the window just below and previous the
        // one just above. Either end gives 0.
        case GW_HWNDNEXT:
            return it + 1 == list->end() ? 0 : *(it + 1);
        case GW_HWNDPREV:
            return it == list->begin() ? 0 : *(it - 1);
        default:
            return 0;
    }
}

int16_t GetClassName(HWND hwnd, LPSTR buffer, int16_t size) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || buffer == nullptr || size <= 0)
        return 0;
    // Leaves room for the terminator: "Button" into a buffer of 4 gives "But" and the result 3.
    size_t count = std::min(window->windowClass->name.size(), size_t(size - 1));
    std::memcpy(buffer, window->windowClass->name.data(), count);
    buffer[count] = '\0';
    return int16_t(count);
}

WORD GetWindowWord(HWND hwnd, int16_t index) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    switch (index) {
        case GWW_HINSTANCE:
            return window->instance;
        case GWW_HWNDPARENT:
            return window->parent != 0 ? window->parent : window->owner;
        case GWW_ID:
            return window->id;
        default:
            // An index of 0 or more addresses the class's extra bytes, and both bytes must lie
            // inside. The low byte comes first: 0x34, 0x12 reads as 0x1234.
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
            // The procedure leaves as a token, which SetWindowLong accepts to put it back after
            // subclassing.
            return ProcToLong(window->proc);
        default:
            if (index >= 0 && size_t(index) + 4 <= window->extra.size()) {
                const uint8_t* p = &window->extra[index];
                return LONG(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24);
            }
            return 0;
    }
}

LONG SetWindowLong(HWND hwnd, int16_t index, LONG value) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    // Read before anything is stored. A result of 0 can mean a failure or an old value that was 0.
    LONG old = GetWindowLong(hwnd, index);
    switch (index) {
        case GWL_STYLE:
            // The new style may change WS_VISIBLE, so the visibility map is invalidated; no
            // message is sent and nothing is marked for painting.
            window->style = DWORD(value);
            InvalidateVisibility();
            return old;
        case GWL_EXSTYLE:
            window->exStyle = DWORD(value);
            return old;
        case GWL_WNDPROC: {
            WNDPROC proc = LongToProc(value);
            if (proc == nullptr)
                return 0;
            window->proc = proc;
            return old;
        }
        default:
            if (index >= 0 && size_t(index) + 4 <= window->extra.size()) {
                // Low byte first, as GetWindowLong reads it: 0x11223344 is stored as 44 33 22 11.
                // The bytes are handled singly, so index needs no alignment.
                for (int i = 0; i < 4; ++i)
                    window->extra[index + i] = uint8_t(DWORD(value) >> (8 * i));
                return old;
            }
            return 0;
    }
}

int16_t GetSystemMetrics(int16_t index) {
    // Values of a VGA screen with the standard 3.1 frame sizes.
    switch (index) {
        // The screen size is asked for on each call, while the frame, caption and icon sizes are
        // constants. An index not listed gives 0.
        case SM_CXSCREEN:
            return int16_t(ScreenWidth());
        case SM_CYSCREEN:
            return int16_t(ScreenHeight());
        case SM_CYCAPTION:
            return 20;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 4;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_PENWINDOWS:
            return int16_t(PenModuleHandle());
        default:
            return 0;
    }
}
