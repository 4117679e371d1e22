// The Win32 backend: a window, StretchDIBits and the message queue of Windows itself.
#include "platform/backends/win32/win32_backend.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform::win32 {

namespace {

// The program's screen when the request gives none, and the least screen that a chosen saver scale
// may leave.
constexpr int kMinWidth = 640, kMinHeight = 480;
constexpr COLORREF kDesktopColour = RGB(192, 192, 192);  // Windows 3.1's default desktop
// The longest single sleep in WaitEvents, so the caller gets control back several times a second
// even with a distant deadline.
constexpr DWORD kMaxWaitMs = 250;
const wchar_t kClassName[] = L"FendashScreen";

// Set through SetOwnerWindow and read by Open for an ordinary window only; 0 means no owner.
uintptr_t ownerWindow = 0;

// The ANSI (cp1252) byte of a UTF-16 character; 0 when cp1252 has none.
uint8_t AnsiFor(wchar_t c) {
    // ASCII has the same codes in cp1252, control characters included, so Backspace or Enter needs
    // no conversion.
    if (c < 0x80)
        return uint8_t(c);
    char byte = 0;
    // Without the no-best-fit flag Windows would substitute a lookalike letter, and without the
    // lossy check its default character would pass for typed text. The euro sign U+20AC gives
    // 0x80; a Cyrillic letter gives 0.
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &c, 1, &byte, 1, nullptr, &lossy);
    return n == 1 && !lossy ? uint8_t(byte) : 0;
}

// Base 0 accepts decimal and 0x hexadecimal. The whole text must be a number, so "12ab" fails at
// the 'a', and 0 fails because it names no window. *value is written only on success.
bool Number(const std::string& text, uintptr_t* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || parsed == 0)
        return false;
    *value = uintptr_t(parsed);
    return true;
}

// "/x" or "-x" in any case, with what follows a ':' in *rest.
bool Switch(const std::string& argument, char letter, std::string* rest) {
    // Only the argument is lowered, so the letter must be passed in lower case. "/P" matches 'p'
    // with an empty rest, "/p:12" leaves "12", and "/p12" does not match.
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-') ||
        std::tolower(static_cast<unsigned char>(argument[1])) != letter)
        return false;
    if (argument.size() == 2) {
        rest->clear();
        return true;
    }
    if (argument[2] != ':')
        return false;
    *rest = argument.substr(3);
    return true;
}

// Open makes the window. Its messages arrive through WindowProc in Handle, which queues input in
// pending_ until WaitEvents hands it to the caller. Present copies the dirty pixels into shown_,
// and both Present and WM_PAINT draw from there, so an uncovered window can be repainted without
// the program.
class Win32Backend : public Backend {
  public:
    ~Win32Backend() override {
        // The user data is cleared first, so that the messages sent by DestroyWindow go to the
        // default procedure and not into an object being destroyed. The handle is already null
        // when the window was destroyed from elsewhere.
        if (window_ != nullptr) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        // ShowCursor counts its calls, so the one hide made here has to be balanced by one show.
        if (!cursorShown_)
            ShowCursor(TRUE);
    }

    bool Open(const DisplayRequest& request, std::string* error);

    // Milliseconds since this object was made, the same clock that WaitEvents' deadlines are
    // measured on.
    uint64_t NowMs() override { return GetTickCount64() - startMs_; }
    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override;
    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override;
    void SetCursorVisible(bool visible) override {
        // Repeated requests must not reach ShowCursor, whose counter would then need as many calls
        // to undo. In a preview the pointer belongs to the host.
        if (visible == cursorShown_ || preview_)
            return;
        cursorShown_ = visible;
        ShowCursor(visible ? TRUE : FALSE);
        // The pointer changes at once; otherwise it would keep its shape until the next
        // WM_SETCURSOR, which comes when the mouse moves.
        SetCursor(visible ? LoadCursor(nullptr, IDC_ARROW) : nullptr);
    }
    void WarpCursor(int x, int y) override {
        // Scale 0 means the picture is shrunk, where this multiplication would send every position
        // to the picture's corner. At scale 2 with the picture at x 320, program x 10 becomes
        // client x 340.
        if (preview_ || placement_.scale == 0)
            return;
        POINT at{placement_.x + x * placement_.scale, placement_.y + y * placement_.scale};
        ClientToScreen(window_, &at);
        SetCursorPos(at.x, at.y);
    }
    // WaitEvents runs TranslateMessage, and Handle turns the resulting WM_CHAR and WM_SYSCHAR into
    // Char events.
    bool MakesCharacters() const override { return true; }
    // Open may change the size, so the answer is final only after it has succeeded.
    bool ScreenSize(int* width, int* height) const override {
        *width = screenWidth_;
        *height = screenHeight_;
        return true;
    }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Place();
    void Draw(HDC dc, int left, int top, int right, int bottom);
    void DrawAll(HDC dc);
    void Mouse(InputEvent::Kind kind, int button, LPARAM lParam);
    void Key(InputEvent::Kind kind, WPARAM wParam, LPARAM lParam);
    // Several messages can announce the same end, for example a close followed by the window's
    // destruction. The flag is never reset, so the caller gets a single Quit in the backend's
    // life.
    void QuitOnce() {
        if (quitSent_)
            return;
        quitSent_ = true;
        InputEvent quit;
        quit.kind = InputEvent::Kind::Quit;
        pending_.push_back(quit);
    }

    HWND window_ = nullptr;
    HWND host_ = nullptr;  // preview: the window drawn into
    bool preview_ = false, cursorShown_ = true, quitSent_ = false;
    // Fills the margins, and shown_ until the program draws.
    COLORREF background_ = 0;
    uint64_t startMs_ = GetTickCount64();
    int screenWidth_ = kMinWidth, screenHeight_ = kMinHeight;
    // Set together with placement_ in Place; the two must agree for the margins to meet the
    // picture.
    int clientWidth_ = 0, clientHeight_ = 0;
    Placement placement_;
    // What the window shows, in program pixels: the background until the program draws, then
    // the framebuffer's dirty rectangles copied in at each present.
    std::vector<uint32_t> shown_;
    // Messages sent while Open is still creating and showing the window can queue events here too;
    // the first WaitEvents delivers them.
    std::vector<InputEvent> pending_;
};

bool Win32Backend::Open(const DisplayRequest& request, std::string* error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // With CS_DBLCLKS a quick second press arrives as a double-click message, which Handle also
    // reports as a button press. The redraw styles repaint the whole window on a size change,
    // since the picture moves and rescales.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = nullptr;  // set at WM_SETCURSOR
    windowClass.lpszClassName = kClassName;
    // The class is not unregistered when a backend goes, so a second one in the same process finds
    // it there and uses it.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *error = "cannot register the window class";
        return false;
    }
    // A size counts only when both sides are given; one alone is ignored.
    const bool sizeGiven = request.screenWidth > 0 && request.screenHeight > 0;
    if (sizeGiven) {
        screenWidth_ = request.screenWidth;
        screenHeight_ = request.screenHeight;
    }
    DWORD style = 0, exStyle = 0;
    RECT frame{};
    HWND parent = nullptr;
    const wchar_t* title = L"Fendash";
    if (request.hostWindow != 0) {
        host_ = reinterpret_cast<HWND>(uintptr_t(request.hostWindow));
        RECT client;
        // The number comes from outside, and its window may have closed in the meantime.
        if (!IsWindow(host_) || !GetClientRect(host_, &client)) {
            *error = "no window " + std::to_string(request.hostWindow) + " to draw into";
            return false;
        }
        preview_ = true;
        parent = host_;
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        // A client rectangle starts at 0,0, so as a child's position it covers the host's whole
        // client area.
        frame = client;
        title = L"";
    } else if (request.use == DisplayRequest::Use::Saver && !request.window) {
        // The whole virtual screen: every monitor, with the primary one's origin at 0,0.
        frame.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        // The origin is negative when a monitor lies to the left of the primary one or above it.
        frame.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        frame.right = frame.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        frame.bottom = frame.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        Geometry g = ChooseSaverGeometry(frame.right - frame.left, frame.bottom - frame.top,
                                         request.scale, request.screenWidth, request.screenHeight,
                                         request.wholeWidth, request.wholeHeight);
        screenWidth_ = g.screenWidth;
        screenHeight_ = g.screenHeight;
        style = WS_POPUP | WS_VISIBLE;
        exStyle = WS_EX_TOPMOST;
        title = L"";
    } else {
        // These values stay in use if Windows does not fill in the work area.
        RECT work{0, 0, 1024, 768};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
        int scale =
            request.scale > 0
                ? request.scale
                : std::max(1, std::min(workWidth / screenWidth_, workHeight / screenHeight_));
        if (request.scale <= 0 && request.use == DisplayRequest::Use::Configure)
            scale = 1;  // the dialogs at their own size
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        frame = {0, 0, screenWidth_ * scale, screenHeight_ * scale};
        // This turns the client size into the outer size with caption and borders. The left and
        // top edges become negative, so width and height are taken as differences before the
        // window is centred.
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        const int w = frame.right - frame.left, h = frame.bottom - frame.top;
        // A window larger than the work area starts at its top left corner, which keeps the
        // caption within reach.
        frame.left = work.left + std::max(0, (workWidth - w) / 2);
        frame.top = work.top + std::max(0, (workHeight - h) / 2);
        frame.right = frame.left + w;
        frame.bottom = frame.top + h;
        parent = reinterpret_cast<HWND>(ownerWindow);  // an owner, for a top-level window
        // Creation would fail with a dead owner, so the window opens without one.
        if (parent != nullptr && !IsWindow(parent))
            parent = nullptr;
    }
    background_ = request.use == DisplayRequest::Use::Configure && !preview_ ? kDesktopColour : 0;
    // 0x00RRGGBB, as the framebuffer holds it.
    const uint32_t fill = uint32_t(GetRValue(background_)) << 16 |
                          uint32_t(GetGValue(background_)) << 8 | GetBValue(background_);
    // Filled before the window exists, because painting can start as soon as it does. The size
    // must already be final: Draw and Present index this buffer by screenWidth_.
    shown_.assign(size_t(screenWidth_) * screenHeight_, fill);
    // The last argument comes back in WM_NCCREATE, where WindowProc ties the window to this
    // object.
    window_ = CreateWindowExW(exStyle, kClassName, title, style, frame.left, frame.top,
                              frame.right - frame.left, frame.bottom - frame.top, parent, nullptr,
                              instance, this);
    if (window_ == nullptr) {
        *error = "cannot create the window";
        return false;
    }
    Place();
    // A preview is visible by its style and must not take the focus from its host.
    if (!preview_) {
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        SetFocus(window_);
    }
    if (request.use == DisplayRequest::Use::Saver && !request.window && !preview_)
        SetCursorVisible(false);
    // Paints the background now and not at the first WaitEvents.
    UpdateWindow(window_);
    return true;
}

LRESULT CALLBACK Win32Backend::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs inside CreateWindowExW. window_ is set here because Handle uses it for messages, such
    // as WM_SIZE, that arrive before that call returns.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Win32Backend*>(create->lpCreateParams)->window_ = window;
    }
    // Null for messages sent before WM_NCCREATE and after the destructor has cleared it.
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (backend == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return backend->Handle(message, wParam, lParam);
}

void Win32Backend::Key(InputEvent::Kind kind, WPARAM wParam, LPARAM lParam) {
    InputEvent event;
    event.kind = kind;
    event.virtualKey = uint16_t(wParam);
    // The Alt key itself counts as held, as Windows makes WM_SYSKEYDOWN/UP of it.
    event.alt = (lParam & (1 << 29)) != 0 || wParam == VK_MENU;
    // GetKeyState gives the state as of the message being handled, not the keyboard's present one,
    // so a key that waited in the queue keeps its own modifiers.
    event.shift = GetKeyState(VK_SHIFT) < 0;
    event.ctrl = GetKeyState(VK_CONTROL) < 0;
    pending_.push_back(event);
}

void Win32Backend::Mouse(InputEvent::Kind kind, int button, LPARAM lParam) {
    // Coordinates are signed: during a captured drag the pointer can be left of the window or
    // above it, and -5 would otherwise read as 65531.
    const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    InputEvent event;
    event.kind = kind;
    event.button = button;
    // Floor division, then clamped: a margin is the nearest edge.
    auto map = [](int v, int origin, int extent, int size) {
        // With the picture at 320, 1280 wide for 640 pixels, client 325 gives 5 * 640 / 1280 = 2,
        // and 319 gives -1, clamped to 0. Using the extent instead of the scale also serves a
        // shrunk picture.
        int d = v - origin;
        int s =
            extent > 0 ? (d >= 0 ? d * size / extent : -((-d * size + extent - 1) / extent)) : 0;
        return std::clamp(s, 0, size - 1);
    };
    event.x = map(x, placement_.x, placement_.width, screenWidth_);
    event.y = map(y, placement_.y, placement_.height, screenHeight_);
    pending_.push_back(event);
}

// Messages are only recorded here; the program acts on them after WaitEvents returns. A return
// means the message is dealt with, a break leaves it to Windows.
LRESULT Win32Backend::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // A preview shows the picture only: its host has the input.
    const bool input = !preview_;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint also marks the area as painted; without it Windows would send WM_PAINT
            // again without end.
            HDC dc = BeginPaint(window_, &paint);
            DrawAll(dc);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_SIZE:
            // The placement comes first, since the repaint and later mouse positions depend on it.
            // A minimised window has a 0 x 0 client area, which PlaceScreen raises to 1 x 1.
            Place();
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_SETCURSOR:
            // Over the caption and borders Windows picks the pointer itself.
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(cursorShown_ ? LoadCursor(nullptr, IDC_ARROW) : nullptr);
                return TRUE;
            }
            break;
        // Keys pressed with Alt held, and F10, arrive as WM_SYSKEYDOWN. Their characters still
        // come, because TranslateMessage has run before the dispatch.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (input)
                Key(InputEvent::Kind::KeyDown, wParam, lParam);
            return 0;  // no menu mode on Alt or F10, no Alt+F4 close but the program's own
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (input)
                Key(InputEvent::Kind::KeyUp, wParam, lParam);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            if (input) {
                InputEvent event;
                event.kind = InputEvent::Kind::Char;
                event.character = AnsiFor(wchar_t(wParam));
                event.alt = message == WM_SYSCHAR;
                event.shift = GetKeyState(VK_SHIFT) < 0;
                event.ctrl = GetKeyState(VK_CONTROL) < 0;
                // 0 stands for a character that cp1252 lacks, which is dropped.
                if (event.character != 0)
                    pending_.push_back(event);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (input)
                Mouse(InputEvent::Kind::MouseMove, 0, lParam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            if (input) {
                // The message numbers run left, right, middle, each as down, up, double-click, so
                // comparing with the last of each group finds the button.
                const int button = message <= WM_LBUTTONDBLCLK   ? 0
                                   : message <= WM_RBUTTONDBLCLK ? 1
                                                                 : 2;
                // With the capture the release is reported here even when the pointer has left the
                // window.
                SetCapture(window_);
                Mouse(InputEvent::Kind::ButtonDown, button, lParam);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            if (input) {
                ReleaseCapture();
                Mouse(InputEvent::Kind::ButtonUp,
                      message == WM_LBUTTONUP   ? 0
                      : message == WM_RBUTTONUP ? 1
                                                : 2,
                      lParam);
            }
            return 0;
        case WM_ACTIVATE:
            if (input && LOWORD(wParam) == WA_INACTIVE) {
                InputEvent event;
                event.kind = InputEvent::Kind::Deactivate;
                pending_.push_back(event);
            }
            return 0;
        case WM_SYSCOMMAND:
            // No second saver over this one, and no system menu's own close.
            if ((wParam & 0xFFF0) == SC_SCREENSAVE)
                return 0;
            // The window stays open; the program decides what to do with the Quit.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                QuitOnce();
                return 0;
            }
            break;
        case WM_CLOSE:
            // The default procedure would destroy the window at once, while the program may still
            // want to draw.
            QuitOnce();
            return 0;
        case WM_QUERYENDSESSION:
            // The session ends: the program is asked to end now, while there is time to save.
            QuitOnce();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam)
                QuitOnce();
            return 0;
        case WM_DESTROY:
            // Reached when something other than the destructor destroys the window, such as a
            // closing host. The null handle makes Present do nothing and keeps the destructor from
            // destroying it twice.
            QuitOnce();
            window_ = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Backend::Place() {
    RECT client{};
    GetClientRect(window_, &client);
    // A client rectangle's left and top are 0, so right and bottom are its size.
    clientWidth_ = client.right;
    clientHeight_ = client.bottom;
    placement_ = PlaceScreen(screenWidth_, screenHeight_, clientWidth_, clientHeight_);
}

// Takes a rectangle in program pixels, right and bottom exclusive, which the callers keep within
// the screen. With a shrunk picture it only decides whether to draw at all, and the whole picture
// is drawn.
void Win32Backend::Draw(HDC dc, int left, int top, int right, int bottom) {
    if (shown_.empty() || right <= left || bottom <= top)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = screenWidth_;
    info.bmiHeader.biHeight = -screenHeight_;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB words are B, G, R, 0 in memory
    info.bmiHeader.biCompression = BI_RGB;
    const int s = placement_.scale;
    if (s > 0) {
        // Whole pixels at the integer scale: every program pixel an s x s square. The rows
        // are handed over as a bitmap of their own, since a source rectangle's y in a top-down
        // bitmap is read differently by different versions of StretchDIBits.
        info.bmiHeader.biHeight = -(bottom - top);
        SetStretchBltMode(dc, COLORONCOLOR);
        // At scale 2 with the picture at 0,60, the rectangle 10,20 to 30,40 goes to 20,100 as 40 x
        // 40 window pixels, read from row 20 of shown_ on.
        StretchDIBits(dc, placement_.x + left * s, placement_.y + top * s, (right - left) * s,
                      (bottom - top) * s, left, 0, right - left, bottom - top,
                      shown_.data() + size_t(top) * screenWidth_, &info, DIB_RGB_COLORS, SRCCOPY);
    } else {
        // Smaller than the screen (a preview): shrunk whole, averaged so that text stays legible.
        SetStretchBltMode(dc, HALFTONE);
        // Windows requires the brush origin to be set after choosing HALFTONE, or the pattern may
        // be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, placement_.x, placement_.y, placement_.width, placement_.height, 0, 0,
                      screenWidth_, screenHeight_, shown_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
}

void Win32Backend::DrawAll(HDC dc) {
    // The margins, then the picture (or the background until the first present).
    HBRUSH brush = CreateSolidBrush(background_);
    const RECT p{placement_.x, placement_.y, placement_.x + placement_.width,
                 placement_.y + placement_.height};
    // The top and bottom strips take the full width and the side strips only the picture's height,
    // so none overlap. For a 1280 x 960 picture in 1920 x 1080 they are rows 0-60 and 1020-1080,
    // then columns 0-320 and 1600-1920.
    const RECT margins[] = {{0, 0, clientWidth_, p.top},
                            {0, p.bottom, clientWidth_, clientHeight_},
                            {0, p.top, p.left, p.bottom},
                            {p.right, p.top, clientWidth_, p.bottom}};
    for (const RECT& margin : margins)
        if (margin.right > margin.left && margin.bottom > margin.top)
            FillRect(dc, &margin, brush);
    DeleteObject(brush);
    Draw(dc, 0, 0, screenWidth_, screenHeight_);
}

void Win32Backend::Present(const uint32_t* pixels, int width, int height,
                           const std::vector<Rect>& dirty) {
    // The copies below rely on both buffers having the same row length, so a framebuffer of
    // another size is ignored.
    if (window_ == nullptr || width != screenWidth_ || height != screenHeight_)
        return;
    // Rectangles may reach over the edges: they are clipped, and one wholly outside copies
    // nothing.
    for (const Rect& r : dirty) {
        const int left = std::max(r.left, 0), right = std::min(r.right, width);
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height) && left < right; ++y)
            std::copy(pixels + size_t(y) * width + left, pixels + size_t(y) * width + right,
                      shown_.begin() + ptrdiff_t(size_t(y) * width + left));
    }
    HDC dc = GetDC(window_);
    // When shrunk, one window pixel blends several program pixels, so a dirty rectangle has no
    // exact place of its own and the whole picture is drawn.
    if (placement_.scale == 0) {
        Draw(dc, 0, 0, screenWidth_, screenHeight_);
    } else {
        for (const Rect& r : dirty)
            Draw(dc, std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                 std::min(r.bottom, height));
    }
    ReleaseDC(window_, dc);
    // GDI collects drawing calls; this sends them now, so the frame does not wait for a later
    // call.
    GdiFlush();
}

// Appends to out and returns on input, at the deadline, or after one full slice without input. The
// queue is emptied before the deadline is checked, so a deadline already past still collects what
// is waiting.
void Win32Backend::WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) {
    for (;;) {
        MSG msg;
        // No window filter, so that WM_QUIT is seen as well. A thread sees only its own messages,
        // so this must run on the thread that called Open.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                QuitOnce();
                continue;
            }
            // Posts the character message that this same loop then fetches, so a key's KeyDown is
            // queued before its Char.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (preview_ && !IsWindow(host_))
            QuitOnce();  // the Display settings closed or showed another saver
        if (!pending_.empty()) {
            out.insert(out.end(), pending_.begin(), pending_.end());
            pending_.clear();
            return;
        }
        const uint64_t now = NowMs();
        if (now >= deadlineMs)
            return;
        const uint64_t left = deadlineMs - now;
        // The minimum is taken in 64 bits, so a very distant deadline cannot wrap into a short
        // wait.
        const DWORD wait = DWORD(std::min<uint64_t>(left, kMaxWaitMs));
        // With 1000 ms left it sleeps 250 and, if nothing came, returns empty. With 100 left it
        // sleeps 100 and loops, and the deadline check ends the wait.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT) == WAIT_TIMEOUT &&
            wait == kMaxWaitMs && left > kMaxWaitMs)
            return;  // back to the caller, which looks at the termination flag
    }
}

}  // namespace

// Finds the largest whole-number scale that fits, capped by maxScale when that is above 0. 640 x
// 480 in 1920 x 1080 gets min(3, 2) = 2, so 1280 x 960 at 320,60.
Placement PlaceScreen(int screenWidth, int screenHeight, int clientWidth, int clientHeight,
                      int maxScale) {
    Placement p;
    // Sizes of 0 become 1, which keeps the divisions below defined.
    screenWidth = std::max(screenWidth, 1);
    screenHeight = std::max(screenHeight, 1);
    clientWidth = std::max(clientWidth, 1);
    clientHeight = std::max(clientHeight, 1);
    p.scale = std::min(clientWidth / screenWidth, clientHeight / screenHeight);
    if (maxScale > 0)
        p.scale = std::min(p.scale, maxScale);
    if (p.scale >= 1) {
        p.width = screenWidth * p.scale;
        p.height = screenHeight * p.scale;
    } else {
        // Scale 0 tells Draw, Present and WarpCursor that the picture is shrunk. 640 x 480 in 152
        // x 112 is limited by the height: 112 high and 640 * 112 / 480 = 149 wide, at x 1.
        p.scale = 0;
        // The aspect kept: the side that fits worse decides.
        if (int64_t(clientWidth) * screenHeight <= int64_t(clientHeight) * screenWidth) {
            p.width = clientWidth;
            p.height = std::max(1, int(int64_t(screenHeight) * clientWidth / screenWidth));
        } else {
            p.height = clientHeight;
            p.width = std::max(1, int(int64_t(screenWidth) * clientHeight / screenHeight));
        }
    }
    // An odd pixel left over goes to the right or bottom margin.
    p.x = (clientWidth - p.width) / 2;
    p.y = (clientHeight - p.height) / 2;
    return p;
}

Geometry ChooseSaverGeometry(int displayWidth, int displayHeight, int scale, int screenWidth,
                             int screenHeight, int wholeWidth, int wholeHeight) {
    displayWidth = std::max(displayWidth, 1);
    displayHeight = std::max(displayHeight, 1);
    Geometry g;
    // A given screen size is kept as it is and only the scale is chosen; otherwise the scale comes
    // first and the screen follows from it.
    if (screenWidth > 0 && screenHeight > 0) {
        g.screenWidth = screenWidth;
        g.screenHeight = screenHeight;
        g.scale =
            scale > 0
                ? scale
                : std::max(1, std::min(displayWidth / screenWidth, displayHeight / screenHeight));
    } else {
        // The largest scale that leaves the screen the program needs whole (at least 640 x
        // 480); a smaller display gets 1.
        const int leastW = std::max(wholeWidth, kMinWidth);
        const int leastH = std::max(wholeHeight, kMinHeight);
        // On 1920 x 1080 with nothing given this is min(3, 2) = 2, for a screen of 960 x 540. A
        // given scale is taken even when it leaves less than the least size: 4 gives 480 x 270.
        g.scale = scale > 0 ? scale
                            : std::max(1, std::min(displayWidth / leastW, displayHeight / leastH));
        g.screenWidth = std::max(displayWidth / g.scale, 1);
        g.screenHeight = std::max(displayHeight / g.scale, 1);
    }
    return g;
}

// Rewrites Windows' saver switches: "/p 1234" becomes "--window-id 1234", while "/c:1234" and "/a
// 1234" become "/c" with 1234 in *owner. A switch without a usable number passes through
// unchanged, as does everything else.
std::vector<std::string> TranslateSaverArguments(const std::vector<std::string>& arguments,
                                                 uintptr_t* owner) {
    *owner = 0;
    std::vector<std::string> out;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string rest;
        uintptr_t window = 0;
        const bool next = i + 1 < arguments.size();
        if (Switch(argument, 'p', &rest)) {
            // The window's number after a ':' or as the next argument.
            std::string number = rest.empty() && next ? arguments[i + 1] : rest;
            if (Number(number, &window)) {
                // The number was the next argument, so it is skipped and not passed on a second
                // time.
                if (rest.empty())
                    ++i;
                out.push_back("--window-id");
                out.push_back(number);
                continue;
            }
        } else if (Switch(argument, 'c', &rest) && !rest.empty() && Number(rest, &window)) {
            *owner = window;
            out.push_back("/c");
            continue;
        } else if (Switch(argument, 'a', &rest)) {
            std::string number = rest.empty() && next ? arguments[i + 1] : rest;
            if (Number(number, &window)) {
                if (rest.empty())
                    ++i;
                *owner = window;
                out.push_back("/c");
                continue;
            }
        }
        out.push_back(argument);
    }
    return out;
}

// Has to be called before CreateBackend, since Open reads the value while making the window.
void SetOwnerWindow(uintptr_t owner) {
    ownerWindow = owner;
}

// On failure the half-opened backend is destroyed here and *error holds the reason, so error must
// not be null.
std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    auto backend = std::make_unique<Win32Backend>();
    if (!backend->Open(request, error))
        return nullptr;
    return backend;
}

}  // namespace platform::win32
