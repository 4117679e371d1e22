// The help engine: finding and parsing the help file, and the help window that shows a topic.
#include "platform/help/help.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/dialogs/look.h"
#include "platform/kernel/ansi.h"
#include "platform/kernel/resources.h"
#include "shell/user.h"

namespace platform {

namespace {

constexpr const char* kHelpClass = "HelpWindow";
constexpr int kWidth = 440, kHeight = 320;
constexpr int kPad = 8;

struct HelpState {
    bool registered = false;
    HWND window = 0;
    HWND previousActive = 0;
    std::string title;
    uint32_t topicNumber = 0;
    HelpTopic topic;
    int scroll = 0;
    bool active = false;
};

HelpState& State() {
    return Current().Get<HelpState>();
}

std::string Trim(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
        --b;
    return std::string(text.substr(a, b - a));
}

// The file's text: the Windows directory's copy, else the module's RCDATA of that name.
std::optional<std::string> LoadHelpText(HWND hwnd, const std::string& file) {
    std::string name = std::filesystem::path(file).filename().string();
    if (name.empty())
        return std::nullopt;
    char directory[260];
    if (GetWindowsDirectory(directory, sizeof(directory)) > 0) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            if (!ansi::EqualNoCase(entry.path().filename().string(), name))
                continue;
            if (!entry.is_regular_file(error))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (in.good() || in.eof())
                return text.str();
        }
    }
    HINSTANCE instance = hwnd ? HINSTANCE(GetWindowWord(hwnd, GWW_HINSTANCE)) : 0;
    if (instance == 0)
        return std::nullopt;
    std::string resourceName = ansi::UpperCopy(name);
    std::optional<ResourceData> data =
        FindResource(instance, ResourceType::RcData, resourceName.c_str());
    if (!data)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data->data), data->size);
}

// The topic laid out: one entry per line of text, with its font.
struct Line {
    std::string text;
    bool heading = false;
};

std::vector<std::string> Wrap(HDC hdc, int width, const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        std::string candidate = current.empty() ? word : current + " " + word;
        if (!current.empty() && TextWidth(hdc, candidate) > width) {
            lines.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    lines.push_back(current);
    return lines;
}

std::vector<Line> Layout(HDC hdc, int width) {
    const HelpState& s = State();
    std::vector<Line> lines;
    SelectObject(hdc, HFONT(FontHandle(FontId::DialogBold)));
    for (const std::string& l : Wrap(hdc, width, s.topic.title))
        lines.push_back({l, true});
    lines.push_back({"", false});
    SelectObject(hdc, HFONT(FontHandle(FontId::Dialog)));
    for (size_t p = 0; p < s.topic.paragraphs.size(); ++p) {
        if (p > 0)
            lines.push_back({"", false});
        for (const std::string& l : Wrap(hdc, width, s.topic.paragraphs[p]))
            lines.push_back({l, false});
    }
    return lines;
}

int LineHeight() {
    return GetFont(FontId::Dialog).height();
}

int PageLines(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, (client.bottom - 2 * kPad) / LineHeight());
}

int LineCount(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    HDC hdc = GetDC(hwnd);
    int count = int(Layout(hdc, client.right - 2 * kPad).size());
    ReleaseDC(hwnd, hdc);
    return count;
}

void ScrollTo(HWND hwnd, int line) {
    HelpState& s = State();
    int most = std::max(0, LineCount(hwnd) - PageLines(hwnd));
    line = std::clamp(line, 0, most);
    if (line != s.scroll) {
        s.scroll = line;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void Paint(HWND hwnd, HDC hdc) {
    const HelpState& s = State();
    RECT client;
    GetClientRect(hwnd, &client);
    FillSolid(hdc, 0, 0, client.right, client.bottom, look::kWindow);
    std::vector<Line> lines = Layout(hdc, client.right - 2 * kPad);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, look::kWindowText);
    const int h = LineHeight();
    int y = kPad;
    for (size_t i = size_t(s.scroll); i < lines.size() && y < client.bottom; ++i, y += h) {
        const Line& line = lines[i];
        if (line.text.empty())
            continue;
        SelectObject(hdc, HFONT(FontHandle(line.heading ? FontId::DialogBold : FontId::Dialog)));
        TextOut(hdc, kPad, int16_t(y), line.text.data(), int16_t(line.text.size()));
    }
}

void PaintFrame(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    HDC dc = GetWindowDC(hwnd);
    DrawCaptionedFrame(dc, rect.right - rect.left, rect.bottom - rect.top, State().title,
                       State().active ? Activation::Active : Activation::Inactive, Caption::Bar,
                       true);
    ReleaseDC(hwnd, dc);
}

void Close() {
    HelpState& s = State();
    if (s.window == 0)
        return;
    HWND window = s.window;
    HWND previous = s.previousActive;
    s.window = 0;
    DestroyWindow(window);
    if (previous && IsWindow(previous) && IsWindowEnabled(previous))
        SetActiveWindow(previous);
}

LRESULT HelpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HelpState& s = State();
    switch (message) {
        case WM_NCPAINT:
            PaintFrame(hwnd);
            return 0;
        case WM_NCACTIVATE:
            s.active = wParam != 0;
            PaintFrame(hwnd);
            return TRUE;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT: {
            LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
            if (IsWindowVisible(hwnd))
                PaintFrame(hwnd);
            return result;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            Paint(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_ESCAPE:
                    Close();
                    return 0;
                case VK_UP:
                    ScrollTo(hwnd, s.scroll - 1);
                    return 0;
                case VK_DOWN:
                    ScrollTo(hwnd, s.scroll + 1);
                    return 0;
                case VK_PRIOR:
                    ScrollTo(hwnd, s.scroll - PageLines(hwnd));
                    return 0;
                case VK_NEXT:
                    ScrollTo(hwnd, s.scroll + PageLines(hwnd));
                    return 0;
                case VK_HOME:
                    ScrollTo(hwnd, 0);
                    return 0;
                case VK_END:
                    ScrollTo(hwnd, LineCount(hwnd));
                    return 0;
                default:
                    return 0;
            }
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4) {
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                Close();
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_CLOSE:
            Close();
            return 0;
        case WM_DESTROY:
            if (s.window == hwnd)
                s.window = 0;
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool Open(HWND caller, const HelpFile& file, uint32_t number) {
    HelpState& s = State();
    auto it = file.topics.find(number);
    if (it == file.topics.end())
        return false;
    if (!s.registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = HelpProc;
        wc.lpszClassName = kHelpClass;
        RegisterClass(&wc);
        s.registered = true;
    }
    s.title = file.title.empty() ? "Help" : file.title;
    s.topic = it->second;
    s.topicNumber = number;
    s.scroll = 0;
    if (s.window == 0) {
        HWND active = GetActiveWindow();
        s.previousActive = active ? active : caller;
        int x = (ScreenWidth() - kWidth) / 2, y = (ScreenHeight() - kHeight) / 2;
        s.window = CreateWindowEx(WS_EX_TOPMOST, kHelpClass, s.title.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU, int16_t(x), int16_t(y),
                                  kWidth, kHeight, 0, 0, 0, 0);
        if (s.window == 0)
            return false;
    } else {
        SetWindowText(s.window, s.title.c_str());
        InvalidateRect(s.window, nullptr, TRUE);
    }
    ShowWindow(s.window, SW_SHOWNORMAL);
    SetActiveWindow(s.window);
    SetFocus(s.window);
    return true;
}

}  // namespace

std::optional<HelpFile> ParseHelpFile(std::string_view text) {
    HelpFile file;
    HelpTopic* topic = nullptr;
    HelpTopic ignored;
    std::string paragraph;
    auto endParagraph = [&]() {
        if (topic && !paragraph.empty())
            topic->paragraphs.push_back(paragraph);
        paragraph.clear();
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.rfind("@@", 0) == 0) {
            endParagraph();
            std::string rest = Trim(std::string_view(line).substr(2));
            size_t digits = 0;
            while (digits < rest.size() && std::isdigit(uint8_t(rest[digits])))
                ++digits;
            if (digits == 0 || digits > 9) {
                topic = &ignored;  // a topic without a usable number cannot be reached
                continue;
            }
            uint32_t number = uint32_t(std::stoul(rest.substr(0, digits)));
            auto [it, added] = file.topics.try_emplace(number);
            topic = added ? &it->second : &ignored;
            if (added)
                topic->title = Trim(std::string_view(rest).substr(digits));
            continue;
        }
        if (topic == nullptr) {
            if (line.rfind("@title", 0) == 0)
                file.title = Trim(std::string_view(line).substr(6));
            continue;
        }
        if (line.empty()) {
            endParagraph();
            continue;
        }
        paragraph = paragraph.empty() ? line : paragraph + " " + line;
    }
    endParagraph();
    if (file.topics.empty())
        return std::nullopt;
    return file;
}

HWND HelpWindow() {
    HWND window = State().window;
    return IsWindow(window) ? window : 0;
}

uint32_t HelpWindowTopic() {
    return State().topicNumber;
}

int HelpWindowScroll() {
    return State().scroll;
}

}  // namespace platform

using namespace platform;

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
    if (command == HELP_QUIT) {
        Close();
        return TRUE;
    }
    if (command != HELP_CONTEXT || helpFile == nullptr)
        return FALSE;
    std::optional<std::string> text = LoadHelpText(hwnd, helpFile);
    if (!text)
        return FALSE;
    std::optional<HelpFile> file = ParseHelpFile(*text);
    if (!file)
        return FALSE;
    return Open(hwnd, *file, data) ? TRUE : FALSE;
}
