// The Win32 backend: a window, StretchDIBits and the message queue of Windows itself.
#include "platform/backends/win32/win32_backend.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/backends/screen_fit/screen_fit.h"

namespace platform::win32 {

namespace {

constexpr COLORREF kDesktopColour = RGB(192, 192, 192);  // Windows 3.1's default desktop
// The longest single sleep in WaitEvents, so the caller gets control back several times a second
// even with a distant deadline.
constexpr DWORD kMaxWaitMs = 250;
const wchar_t kClassName[] = L"FendashScreen";

// Set through SetOwnerWindow and read by Open for an ordinary window only; 0 means no owner.
uintptr_t ownerWindow = 0;

// A monitor's DPI: its own (the manifest declares per-monitor awareness) where Windows tells
// it (8.1 and later, looked up so that older systems still start), else the system's.
int MonitorDpi(HMONITOR monitor) {
    typedef HRESULT(WINAPI * GetDpiForMonitorProc)(HMONITOR, int, UINT*, UINT*);
    static GetDpiForMonitorProc getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorProc>(reinterpret_cast<void*>(
                                       GetProcAddress(shcore, "GetDpiForMonitor")))
                                 : nullptr;
    }();
    UINT x = 0, y = 0;
    if (getDpiForMonitor != nullptr && monitor != nullptr &&
        SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
        return int(x);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Every monitor of the desktop and the primary one's rectangle, in screen coordinates.
struct Monitors {
    RECT all{}, primary{};
};
Monitors ReadMonitors() {
    Monitors m;
    m.all.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    m.all.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    m.all.right = m.all.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    m.all.bottom = m.all.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    m.primary = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY) != 0)
                reinterpret_cast<Monitors*>(data)->primary = info.rcMonitor;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&m));
    if (m.all.right <= m.all.left || m.all.bottom <= m.all.top)
        m.all = m.primary;
    return m;
}

// The primary monitor in the coordinates of a window over every monitor.
RECT RaceArea(const Monitors& m) {
    return RECT{m.primary.left - m.all.left, m.primary.top - m.all.top,
                m.primary.right - m.all.left, m.primary.bottom - m.all.top};
}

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

    uint64_t NowMs() override { return GetTickCount64() - startMs_; }
    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override;
    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override;
    void SetCursorVisible(bool visible) override {
        if (visible == cursorShown_ || preview_)
            return;
        cursorShown_ = visible;
        ShowCursor(visible ? TRUE : FALSE);
        SetCursor(visible ? LoadCursor(nullptr, IDC_ARROW) : nullptr);
    }
    void WarpCursor(int x, int y) override {
        if (preview_)
            return;
        int clientX = 0, clientY = 0;
        picture_.DevicePoint(x, y, &clientX, &clientY);
        POINT at{clientX, clientY};
        ClientToScreen(window_, &at);
        SetCursorPos(at.x, at.y);
    }
    bool MakesCharacters() const override { return true; }
    bool ScreenSize(int* width, int* height) const override {
        *width = screenWidth_;
        *height = screenHeight_;
        return true;
    }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Places the program's screen in the client area by the screen rule: on the primary
    // monitor's part of a full-screen window, else in the whole client area.
    void Place();
    // The desktop changed (a mode, a monitor added or taken away): a full-screen window covers
    // the new desktop at once and the screen is placed again.
    void DisplayChanged();
    // A windowed saver's or dialog's window moved to a monitor of another DPI: sized again.
    void DpiChanged(int dpi, const RECT& suggested);
    void Draw(HDC dc, int left, int top, int right, int bottom);
    void DrawAll(HDC dc);
    void Mouse(InputEvent::Kind kind, int button, LPARAM lParam);
    void Key(InputEvent::Kind kind, WPARAM wParam, LPARAM lParam);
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
    bool fullScreen_ = false;  // the saver over every monitor
    bool dialogs_ = false;     // configure mode: the window scaled by the monitor's DPI
    DWORD style_ = 0;
    COLORREF background_ = 0;
    uint64_t startMs_ = GetTickCount64();
    ScreenAsk ask_;
    int screenWidth_ = 640, screenHeight_ = 480;
    int clientWidth_ = 0, clientHeight_ = 0;
    RECT raceArea_{};  // full screen: the primary monitor, in client coordinates
    ScaledPicture picture_;
    PointerTrack pointer_;
    std::vector<uint32_t> shrunk_;  // the picture's own pixels, when it is shown shrunk
    // What the window shows, in program pixels: the background until the program draws, then
    // the framebuffer's dirty rectangles copied in at each present.
    std::vector<uint32_t> shown_;
    std::vector<InputEvent> pending_;
};

bool Win32Backend::Open(const DisplayRequest& request, std::string* error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = nullptr;  // set at WM_SETCURSOR
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *error = "cannot register the window class";
        return false;
    }
    ask_ = ScreenAskFor(request);
    DWORD style = 0, exStyle = 0;
    RECT frame{};
    HWND parent = nullptr;
    const wchar_t* title = L"Fendash";
    if (request.hostWindow != 0) {
        host_ = reinterpret_cast<HWND>(uintptr_t(request.hostWindow));
        RECT client;
        if (!IsWindow(host_) || !GetClientRect(host_, &client)) {
            *error = "no window " + std::to_string(request.hostWindow) + " to draw into";
            return false;
        }
        // The preview pane: the screen the rule chooses for it, mostly shown shrunk.
        preview_ = true;
        parent = host_;
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        frame = client;
        title = L"";
        const Extent screen = FitScreen(client.right, client.bottom, ask_);
        screenWidth_ = screen.width;
        screenHeight_ = screen.height;
    } else if (request.use == DisplayRequest::Use::Saver && !request.window) {
        // Every monitor covered, the race's screen chosen for the primary one.
        fullScreen_ = true;
        const Monitors monitors = ReadMonitors();
        frame = monitors.all;
        raceArea_ = RaceArea(monitors);
        const Extent screen = FitScreen(monitors.primary.right - monitors.primary.left,
                                        monitors.primary.bottom - monitors.primary.top, ask_);
        screenWidth_ = screen.width;
        screenHeight_ = screen.height;
        style = WS_POPUP | WS_VISIBLE;
        exStyle = WS_EX_TOPMOST;
        title = L"";
    } else {
        // A window of its own on the primary monitor's work area: the configure dialog at the
        // monitor's DPI, the windowed saver at the largest scale that fits.
        dialogs_ = request.use == DisplayRequest::Use::Configure;
        RECT work{0, 0, 1024, 768};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        RECT edges{0, 0, 0, 0};
        AdjustWindowRectEx(&edges, style, FALSE, 0);
        const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
        const int dpi = MonitorDpi(MonitorFromRect(&work, MONITOR_DEFAULTTOPRIMARY));
        const WindowFit fit = FitWindow(workWidth - (edges.right - edges.left),
                                        workHeight - (edges.bottom - edges.top), ask_,
                                        dialogs_ ? ScaleForDpi(dpi) : 0);
        screenWidth_ = fit.screen.width;
        screenHeight_ = fit.screen.height;
        frame = {0, 0, fit.clientWidth, fit.clientHeight};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        const int w = frame.right - frame.left, h = frame.bottom - frame.top;
        frame.left = work.left + std::max(0, (workWidth - w) / 2);
        frame.top = work.top + std::max(0, (workHeight - h) / 2);
        frame.right = frame.left + w;
        frame.bottom = frame.top + h;
        parent = reinterpret_cast<HWND>(ownerWindow);  // an owner, for a top-level window
        if (parent != nullptr && !IsWindow(parent))
            parent = nullptr;
    }
    style_ = style;
    background_ = request.use == DisplayRequest::Use::Configure && !preview_ ? kDesktopColour : 0;
    // 0x00RRGGBB, as the framebuffer holds it.
    const uint32_t fill = uint32_t(GetRValue(background_)) << 16 |
                          uint32_t(GetGValue(background_)) << 8 | GetBValue(background_);
    shown_.assign(size_t(screenWidth_) * screenHeight_, fill);
    window_ = CreateWindowExW(exStyle, kClassName, title, style, frame.left, frame.top,
                              frame.right - frame.left, frame.bottom - frame.top, parent, nullptr,
                              instance, this);
    if (window_ == nullptr) {
        *error = "cannot create the window";
        return false;
    }
    Place();
    if (!preview_) {
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        SetFocus(window_);
    }
    if (request.use == DisplayRequest::Use::Saver && !request.window && !preview_)
        SetCursorVisible(false);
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
    const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    InputEvent event;
    event.kind = kind;
    event.button = button;
    picture_.ScreenPoint(x, y, &event.x, &event.y);  // a margin is the nearest edge
    pending_.push_back(event);
}

LRESULT Win32Backend::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // A preview shows the picture only: its host has the input.
    const bool input = !preview_;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            DrawAll(dc);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_SIZE:
            Place();
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_DISPLAYCHANGE:
            DisplayChanged();
            return 0;
        case 0x02E0:  // WM_DPICHANGED, newer than some headers
            DpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(cursorShown_ ? LoadCursor(nullptr, IDC_ARROW) : nullptr);
                return TRUE;
            }
            break;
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
                if (event.character != 0)
                    pending_.push_back(event);
            }
            return 0;
        case WM_MOUSEMOVE:
            // Windows tells the pointer again when a window moves under it; where it was is no
            // movement (read through a new placement it would look like one).
            if (input && pointer_.Moved(short(LOWORD(lParam)), short(HIWORD(lParam))))
                Mouse(InputEvent::Kind::MouseMove, 0, lParam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            if (input) {
                const int button = message <= WM_LBUTTONDBLCLK   ? 0
                                   : message <= WM_RBUTTONDBLCLK ? 1
                                                                 : 2;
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
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                QuitOnce();
                return 0;
            }
            break;
        case WM_CLOSE:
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
    clientWidth_ = client.right;
    clientHeight_ = client.bottom;
    const RECT on = fullScreen_ ? raceArea_ : client;
    Placement p = PlaceScreen(screenWidth_, screenHeight_, on.right - on.left, on.bottom - on.top,
                              ask_.scale);
    p.x += on.left;
    p.y += on.top;
    picture_.Set(screenWidth_, screenHeight_, p);
    if (picture_.shrunk()) {
        shrunk_.resize(size_t(p.width) * size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            picture_.Row(shown_.data(), screenWidth_, p.y + y, p.x, p.x + p.width,
                         &shrunk_[size_t(y) * size_t(p.width)]);
    } else {
        shrunk_.clear();
    }
}

void Win32Backend::DisplayChanged() {
    if (!fullScreen_)
        return;  // a window of its own stays where it is
    const Monitors monitors = ReadMonitors();
    raceArea_ = RaceArea(monitors);
    SetWindowPos(window_, HWND_TOPMOST, monitors.all.left, monitors.all.top,
                 monitors.all.right - monitors.all.left, monitors.all.bottom - monitors.all.top,
                 SWP_NOACTIVATE);
    Place();
    InvalidateRect(window_, nullptr, FALSE);
}

void Win32Backend::DpiChanged(int dpi, const RECT& suggested) {
    if (fullScreen_ || preview_)
        return;  // placed in device pixels already
    RECT work = suggested;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &info))
        work = info.rcWork;
    RECT edges{0, 0, 0, 0};
    AdjustWindowRectEx(&edges, style_, FALSE, 0);
    ScreenAsk ask = ask_;
    ask.screenWidth = screenWidth_;  // the screen stays as it is
    ask.screenHeight = screenHeight_;
    const WindowFit fit = FitWindow(work.right - work.left - (edges.right - edges.left),
                                    work.bottom - work.top - (edges.bottom - edges.top), ask,
                                    dialogs_ ? ScaleForDpi(dpi) : 0);
    RECT frame{0, 0, fit.clientWidth, fit.clientHeight};
    AdjustWindowRectEx(&frame, style_, FALSE, 0);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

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
    const Placement& placement = picture_.placement();
    const int s = placement.scale;
    if (s > 0) {
        // Whole pixels at the integer scale: every program pixel an s x s square. The rows
        // are handed over as a bitmap of their own, since a source rectangle's y in a top-down
        // bitmap is read differently by different versions of StretchDIBits.
        info.bmiHeader.biHeight = -(bottom - top);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, placement.x + left * s, placement.y + top * s, (right - left) * s,
                      (bottom - top) * s, left, 0, right - left, bottom - top,
                      shown_.data() + size_t(top) * screenWidth_, &info, DIB_RGB_COLORS, SRCCOPY);
    } else {
        // Smaller than the screen (a preview, a small display): the rule's area averages, kept
        // up to date at each present, sent pixel for pixel, so that text stays legible.
        const Rect covered = picture_.Covered(Rect{left, top, right, bottom});
        if (covered.right <= covered.left || covered.bottom <= covered.top)
            return;
        info.bmiHeader.biWidth = placement.width;
        info.bmiHeader.biHeight = -(covered.bottom - covered.top);
        SetDIBitsToDevice(dc, covered.left, covered.top, DWORD(covered.right - covered.left),
                          DWORD(covered.bottom - covered.top), covered.left - placement.x, 0, 0,
                          UINT(covered.bottom - covered.top),
                          shrunk_.data() + size_t(covered.top - placement.y) * placement.width,
                          &info, DIB_RGB_COLORS);
    }
}

void Win32Backend::DrawAll(HDC dc) {
    // The margins, then the picture (or the background until the first present).
    HBRUSH brush = CreateSolidBrush(background_);
    const Placement& placement = picture_.placement();
    const RECT p{placement.x, placement.y, placement.x + placement.width,
                 placement.y + placement.height};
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
    if (window_ == nullptr || width != screenWidth_ || height != screenHeight_)
        return;
    for (const Rect& r : dirty) {
        const int left = std::max(r.left, 0), right = std::min(r.right, width);
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height) && left < right; ++y)
            std::copy(pixels + size_t(y) * width + left, pixels + size_t(y) * width + right,
                      shown_.begin() + ptrdiff_t(size_t(y) * width + left));
    }
    if (picture_.shrunk()) {
        // The averages of what changed, into the picture's own pixels.
        const Placement& p = picture_.placement();
        for (const Rect& r : dirty) {
            const Rect c = picture_.Covered(r);
            for (int y = c.top; y < c.bottom; ++y)
                picture_.Row(shown_.data(), screenWidth_, y, c.left, c.right,
                             &shrunk_[size_t(y - p.y) * size_t(p.width) + size_t(c.left - p.x)]);
        }
    }
    HDC dc = GetDC(window_);
    for (const Rect& r : dirty)
        Draw(dc, std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
             std::min(r.bottom, height));
    ReleaseDC(window_, dc);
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

int ScaleForDpi(int dpi) {
    // 96 is Windows' 100 %: 144 (150 %) and 192 give 2, 288 gives 3; 120 (125 %) stays 1.
    return std::max(1, (dpi + 48) / 96);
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
