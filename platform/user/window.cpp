// The window manager's data: windows, their tree, z-order and geometry, the visibility map that
// clips drawing, dispatch to window procedures, and the window calls that only read.
#include <algorithm>
#include <cstring>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/gdi/display_dc.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

// The screen position of a window's client origin's parent space.
void ParentOrigin(const Window& window, int* x, int* y) {
    *x = *y = 0;
    // A top-level window's rectangle is already in screen coordinates. For a child, WindowRects
    // and this function call each other up the parent chain until they reach such a window.
    if (window.parent == 0)
        return;
    Rect parentWindow, parentClient;
    if (WindowRects(window.parent, &parentWindow, &parentClient)) {
        *x = parentClient.left;
        *y = parentClient.top;
    }
}

bool IsShown(const Window& window) {
    return (window.style & WS_VISIBLE) != 0;
}

// Stamps a shown window over its part of the map, then its children over it.
void StampOwner(std::vector<uint16_t>& map, int width, int height, HWND hwnd, Rect clip) {
    Window* window = LookupWindow(hwnd);
    // Returning before the children are visited keeps the descendants of a hidden window out of
    // the map, whatever their own style says.
    if (window == nullptr || !IsShown(*window))
        return;
    Rect rect, client;
    WindowRects(hwnd, &rect, &client);
    // Clipping to the screen as well as to the parent's area keeps the fill below inside the map.
    Rect r{std::max({rect.left, clip.left, 0}), std::max({rect.top, clip.top, 0}),
           std::min({rect.right, clip.right, width}), std::min({rect.bottom, clip.bottom, height})};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(map.begin() + size_t(y) * width + r.left,
                  map.begin() + size_t(y) * width + r.right, hwnd);
    // Children are confined to the visible part of the client area, so they cannot cover their
    // parent's frame.
    Rect inner{std::max(r.left, client.left), std::max(r.top, client.top),
               std::min(r.right, client.right), std::min(r.bottom, client.bottom)};
    // Child lists run from topmost to bottommost. Stamping from the back lets the topmost sibling
    // overwrite the others.
    for (auto it = window->children.rbegin(); it != window->children.rend(); ++it)
        StampOwner(map, width, height, *it, inner);
}

// An owned window shares the band of its owner, found by climbing the owner chain, so a dialog of
// a topmost window ranks as topmost without the style bit.
bool InTopmostBand(const Window& window) {
    if (window.exStyle & WS_EX_TOPMOST)
        return true;
    Window* owner = LookupWindow(window.owner);
    return owner != nullptr && InTopmostBand(*owner);
}

// Tokens for window procedures in 32-bit values.
struct ProcTable {
    // Entries are appended and not removed, so an index handed out in a token stays valid.
    std::vector<WNDPROC> procs;
};
// The top byte marks a value as a token; the low 24 bits hold the index into ProcTable.
constexpr LONG kProcTag = 0x57000000;

}  // namespace

WindowState& Windows() {
    return Current().Get<WindowState>();
}

// Gives null for a handle that names no window. Don't hold the pointer across a call into a window
// procedure, which may destroy the window; look it up again, as BeginPaint does.
Window* LookupWindow(HWND hwnd) {
    return Current().handles().Get<Window>(hwnd, HandleKind::Window);
}

// Climbs the parent links, not the owner links, so an owned dialog is its own top level. A broken
// chain gives 0.
HWND TopLevelOf(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    while (window != nullptr && window->parent != 0) {
        hwnd = window->parent;
        window = LookupWindow(hwnd);
    }
    return window ? hwnd : 0;
}

FrameWidths FrameOf(DWORD style, DWORD exStyle) {
    FrameWidths widths;
    // The wide frame is tested first because WS_CAPTION contains WS_DLGFRAME: a captioned window
    // gets the dialog frame's width although its WS_BORDER bit is set too.
    if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME))
        widths.side = widths.top = widths.bottom = frame::kDialogFrame;
    else if (style & WS_BORDER)
        widths.side = widths.top = widths.bottom = frame::kBorder;
    if ((style & WS_CAPTION) == WS_CAPTION)
        widths.top += frame::kCaptionArea;
    return widths;
}

// Adds the parent's client origin to the stored rectangle, which is relative to it. Either output
// may be null, and neither is written when the window is unknown.
bool WindowRects(HWND hwnd, Rect* windowRect, Rect* clientRect) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return false;
    int ox, oy;
    ParentOrigin(*window, &ox, &oy);
    Rect r{window->rect.left + ox, window->rect.top + oy, window->rect.right + ox,
           window->rect.bottom + oy};
    if (windowRect != nullptr)
        *windowRect = r;
    if (clientRect != nullptr) {
        // The max calls below keep a tiny window from getting an inverted client area: with sides
        // of 4, a window 6 wide would have its right edge at 2 and its left at 4, so the right
        // becomes 4 and the width 0.
        FrameWidths frame = FrameOf(window->style, window->exStyle);
        *clientRect = {r.left + frame.side, r.top + frame.top,
                       std::max(r.left + frame.side, r.right - frame.side),
                       std::max(r.top + frame.top, r.bottom - frame.bottom)};
    }
    return true;
}

// Works in coordinates relative to the window's top left corner, which lets the drawing and the
// hit test share the result. A part the window lacks keeps its initial rectangle.
FrameParts PartsOf(DWORD style, DWORD exStyle, int width, int /*height*/) {
    FrameParts parts;
    const FrameWidths widths = FrameOf(style, exStyle);
    parts.sizing = (style & WS_THICKFRAME) && !(style & WS_CHILD);
    if ((style & WS_CAPTION) != WS_CAPTION)
        return parts;
    // Taking the caption area off the top width leaves the thickness of the frame itself, where
    // the caption starts.
    const int top = widths.top - frame::kCaptionArea;
    Rect& caption = parts.caption;
    caption = {widths.side, top, std::max(widths.side, width - widths.side), top + frame::kCaption};
    if (style & WS_SYSMENU)
        parts.systemBox = {caption.left, caption.top, caption.left + frame::kCaption,
                           caption.bottom};
    // The two boxes share their bits with WS_GROUP and WS_TABSTOP, which a dialog's own style
    // may carry: only windows that are neither children nor modal dialogs have them.
    if ((style & WS_CHILD) || (exStyle & WS_EX_DLGMODALFRAME))
        return parts;
    int right = caption.right;
    if (style & WS_MAXIMIZEBOX) {
        parts.maximizeBox = {right - frame::kCaption, caption.top, right, caption.bottom};
        // The extra 1 leaves a free column between the boxes. If kCaption were 18 and the caption
        // ended at 200, maximize would span 182 to 200 and minimize 163 to 181. Without a maximize
        // box, minimize moves to the right end.
        right -= frame::kCaption + 1;
    }
    if (style & WS_MINIMIZEBOX)
        parts.minimizeBox = {right - frame::kCaption, caption.top, right, caption.bottom};
    return parts;
}

// Takes screen coordinates and narrows down from the outside: beyond the window, client area,
// caption parts, then the frame band. Right and bottom edges are exclusive throughout.
WORD FrameHitTest(HWND hwnd, int x, int y) {
    Window* window = LookupWindow(hwnd);
    Rect outer, client;
    if (window == nullptr || !WindowRects(hwnd, &outer, &client))
        return HTNOWHERE;
    if (x < outer.left || y < outer.top || x >= outer.right || y >= outer.bottom)
        return HTNOWHERE;
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom)
        return HTCLIENT;
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const FrameParts parts = PartsOf(window->style, window->exStyle, width, height);
    const int wx = x - outer.left, wy = y - outer.top;
    auto in = [&](const Rect& r) {
        return wx >= r.left && wx < r.right && wy >= r.top && wy < r.bottom;
    };
    // The boxes lie inside the caption rectangle, so they have to be tested before it.
    if (in(parts.systemBox))
        return HTSYSMENU;
    if (in(parts.minimizeBox))
        return HTREDUCE;
    if (in(parts.maximizeBox))
        return HTZOOM;
    if (in(parts.caption))
        return HTCAPTION;
    if (!parts.sizing)
        return HTBORDER;
    // The band: its sides, and near each corner (a caption's height along either edge) the
    // corner itself, as the notches in the drawn frame show.
    const int side = FrameOf(window->style, window->exStyle).side;
    // If side were 4 and kCaption 18, the corner would reach 22 along each edge: in a window 300
    // high, the point (2, 10) gives HTTOPLEFT and (2, 100) gives HTLEFT. The corner tests must
    // come before the plain sides, which would also match.
    const int corner = frame::kCaption + side;
    const bool left = wx < side, right = wx >= width - side;
    const bool top = wy < side, bottom = wy >= height - side;
    const bool nearLeft = wx < corner, nearRight = wx >= width - corner;
    const bool nearTop = wy < corner, nearBottom = wy >= height - corner;
    if ((top && nearLeft) || (left && nearTop))
        return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop))
        return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom))
        return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom))
        return HTBOTTOMRIGHT;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    if (top)
        return HTTOP;
    if (bottom)
        return HTBOTTOM;
    // Left for a point of the frame area that is in neither the caption nor the band.
    return HTBORDER;
}

VisibilityState& Visibility() {
    return Current().Get<VisibilityState>();
}

// Call after any change to the position, order or visibility of windows. It just marks the map;
// the rebuild waits for the next VisibilityMap call, so a run of changes costs one rebuild.
void InvalidateVisibility() {
    Visibility().stale = true;
    InvalidateDisplayDcs();  // the contexts of windows are placed again before they draw
}

// Gives one cell per screen pixel, row by row, holding the handle of the window seen there or 0.
// The pointer should not be kept past a later InvalidateVisibility, as the next rebuild refills
// the vector.
const uint16_t* VisibilityMap() {
    VisibilityState& visibility = Visibility();
    if (visibility.stale) {
        int width = ScreenWidth(), height = ScreenHeight();
        visibility.owners.assign(size_t(width) * height, 0);
        Rect all{0, 0, width, height};
        const std::vector<HWND>& topLevel = Windows().topLevel;
        // Back to front, so the foremost window is stamped last and owns the pixels where windows
        // overlap.
        for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it)
            StampOwner(visibility.owners, width, height, *it, all);
        visibility.stale = false;
        ++visibility.version;
    }
    return visibility.owners.data();
}

void MarkAsDialog(HWND hwnd) {
    if (Window* window = LookupWindow(hwnd))
        window->isDialog = true;
}

// Succeeds on reaching a top-level window with each window on the way visible; an unknown handle
// or a missing parent gives false.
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

// Where a new or raised window of a band goes in the top-level list.
size_t TopOfBand(const Window& window) {
    const std::vector<HWND>& list = Windows().topLevel;
    if (InTopmostBand(window))
        return 0;
    size_t index = 0;
    // Counts the topmost windows at the head of the list: with two of them before two ordinary
    // ones the result is 2, just behind the band. This relies on the list keeping the topmost band
    // in front.
    while (index < list.size()) {
        Window* other = LookupWindow(list[index]);
        if (other == nullptr || !InTopmostBand(*other))
            break;
        ++index;
    }
    return index;
}

void BringToTop(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return;
    if (window->parent != 0) {
        Window* parent = LookupWindow(window->parent);
        if (parent == nullptr)
            return;
        // Siblings have no topmost band, so a child simply goes to the front of its parent's list.
        std::vector<HWND>& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
        list.insert(list.begin(), hwnd);
        InvalidateVisibility();
        return;
    }
    std::vector<HWND>& list = Windows().topLevel;
    // Removed before TopOfBand counts, so the index fits the list as it is at the insertion.
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    list.insert(list.begin() + TopOfBand(*window), hwnd);
    InvalidateVisibility();
    // Owned windows stay above their owner, in their present order.
    std::vector<HWND> owned;
    // The handles are gathered first because the recursive calls below reorder this same list.
    for (HWND other : list)
        if (Window* w = LookupWindow(other); w != nullptr && w->owner == hwnd)
            owned.push_back(other);
    // The one raised last ends up in front, so going backwards keeps the order: with P before Q, Q
    // is raised first and then P, giving P, Q and then the owner.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        BringToTop(*it);
}

// Runs the procedure at once, on the caller's stack. An unknown window or one without a procedure
// yields 0, which a caller cannot tell from a real result of 0.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr || window->proc == nullptr)
        return 0;
    return window->proc(hwnd, message, wParam, lParam);
}

// A procedure seen before gets its earlier token back, so tokens can be compared. The third
// distinct procedure of a context gets 0x57000002.
LONG ProcToLong(WNDPROC proc) {
    if (proc == nullptr)
        return 0;
    std::vector<WNDPROC>& procs = Current().Get<ProcTable>().procs;
    auto it = std::find(procs.begin(), procs.end(), proc);
    if (it == procs.end()) {
        procs.push_back(proc);
        it = procs.end() - 1;
    }
    return kProcTag | LONG(it - procs.begin());
}

// Returns null for a value without the tag or with an index past the table, so a number that did
// not come from ProcToLong is not called by mistake.
WNDPROC LongToProc(LONG value) {
    std::vector<WNDPROC>& procs = Current().Get<ProcTable>().procs;
    if ((value & 0xFF000000) != kProcTag)
        return nullptr;
    size_t index = size_t(value & 0x00FFFFFF);
    return index < procs.size() ? procs[index] : nullptr;
}

}  // namespace platform

using namespace platform;

void GetClientRect(HWND hwnd, RECT* rect) {
    Rect client;
    if (rect == nullptr)
        return;
    // An unknown window gives an empty rectangle, so the caller's structure is filled in either
    // way.
    if (!WindowRects(hwnd, nullptr, &client)) {
        *rect = {0, 0, 0, 0};
        return;
    }
    *rect = {0, 0, int16_t(client.right - client.left), int16_t(client.bottom - client.top)};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
    Rect window;
    if (rect == nullptr)
        return;
    if (!WindowRects(hwnd, &window, nullptr)) {
        *rect = {0, 0, 0, 0};
        return;
    }
    *rect = {int16_t(window.left), int16_t(window.top), int16_t(window.right),
             int16_t(window.bottom)};
}

BOOL IsWindow(HWND hwnd) {
    return LookupWindow(hwnd) != nullptr;
}

// Does not pass through the message queue: the result is the procedure's own return value.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProc(hwnd, message, wParam, lParam);
}

BOOL IsWindowVisible(HWND hwnd) {
    return ShownWithAncestors(hwnd);
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    return window != nullptr && !(window->style & WS_DISABLED);
}

// A child reports its parent; a top-level window reports its owner, or 0 when it has none.
HWND GetParent(HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    if (window == nullptr)
        return 0;
    return window->parent != 0 ? window->parent : window->owner;
}

// Accepts a descendant at any depth, but a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* window = LookupWindow(hwnd);
    while (window != nullptr && window->parent != 0) {
        if (window->parent == parent)
            return TRUE;
        window = LookupWindow(window->parent);
    }
    return FALSE;
}

// Leaves the point as it was when the window is unknown.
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
    // Keeps the index below inside the map. It runs row by row: on a screen 640 wide, (10, 2) is
    // cell 1290.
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
    if (relation == GW_OWNER)
        return window->owner;
    if (relation == GW_CHILD)
        return window->children.empty() ? 0 : window->children.front();
    // Top-level windows are siblings of one another; a child's siblings are in its parent's list.
    // Both run from topmost down, so GW_HWNDNEXT gives the window below and GW_HWNDPREV the one
    // above.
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
    // One place is kept for the terminator: a size of 5 cuts "Button" to "Butt" and returns 4. The
    // check for size <= 0 above keeps size - 1 from going negative before the conversion.
    size_t count = std::min(window->windowClass->name.size(), size_t(size - 1));
    std::memcpy(buffer, window->windowClass->name.data(), count);
    buffer[count] = '\0';
    return int16_t(count);
}
