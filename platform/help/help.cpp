// The help engine: finding and parsing the help file, and the help window that shows a topic
// with its menu bar, button bar, scroll bar and jumps.
#include "platform/help/help.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "win16/gdi.h"
#include "platform/core/context.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/look.h"
#include "platform/dialogs/menu.h"
#include "platform/gdi/font.h"
#include "platform/kernel/ansi.h"
#include "platform/kernel/resources.h"
#include "platform/kernel/windir.h"
#include "platform/os/os.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform {

namespace {

constexpr const char* kHelpClass = "HelpWindow";
constexpr int kLeft = 232, kTop = 24, kWidth = 400, kHeight = 430;
constexpr int kPad = 8;
constexpr int kScrollWidth = 17;
constexpr int kButtonHeight = 22, kButtonGap = 4, kButtonBar = kButtonHeight + 2 * 4;
constexpr COLORREF kJumpColour = RGB(0, 128, 0);
constexpr size_t kHistoryLength = 40;

// Commands of the menus.
enum : UINT {
    kExit = 1,
    kCopy,
    kDefineBookmark,
    kAbout,
    kFirstBookmark = 100,  // kFirstBookmark + n: the n-th bookmark
    kFirstTopic = 1000,    // kFirstTopic + n: the n-th entry of a Search or History list
};

struct MenuBarItem {
    const char* text;
};
const MenuBarItem kMenuBar[] = {{"&File"}, {"&Edit"}, {"Book&mark"}, {"&Help"}};
const char* const kButtonTexts[] = {"&Contents", "&Search", "&Back", "His&tory"};

// One laid-out piece of a line: text in one colour, at x within the text area.
struct Piece {
    int x = 0, width = 0;
    std::string text;
    int jump = -1;  // index into the layout's jumps
};
struct Line {
    std::vector<Piece> pieces;
    bool heading = false;
};
struct Layout {
    int width = -1;
    uint32_t topic = 0;
    std::vector<Line> lines;
    std::vector<int64_t> jumps;  // each jump's topic
    std::vector<int> jumpLine;   // the line of each jump's first piece
    std::vector<int> jumpPiece;  // and the piece
    bool valid = false;
};

struct HelpState {
    bool registered = false;
    HWND window = 0;
    HWND previousActive = 0;
    HelpFile file;
    uint32_t topicNumber = 0;
    int scroll = 0;
    int selectedJump = -1;  // Tab's choice, -1 for none
    bool active = false;
    std::vector<uint32_t> back;     // the topics to go back to, latest last
    std::vector<uint32_t> history;  // the topics seen, latest first, each once
    std::vector<uint32_t> bookmarks;
    int pressedButton = -1;  // a button held down by the mouse
    int openMenu = -1;       // the menu-bar item whose menu is open
    bool altAlone = false;   // Alt is down and no other key came with it
    bool thumbDragging = false;
    int thumbGrab = 0;
    Layout layout;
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
    // A copy that is no regular file, or far larger than any help file, is passed over.
    constexpr size_t kMostHelpBytes = 16 * 1024 * 1024;
    const std::string path = WindowsDirectoryFile(name);
    std::string text, error;
    if (!path.empty() &&
        os::ReadRegularFile(path, kMostHelpBytes, &text, &error) == os::ReadResult::Read &&
        text.size() <= kMostHelpBytes)
        return text;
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

// ---- Geometry of the client area ----

struct Areas {
    int width = 0, height = 0;
    int menuBottom = 0;  // the menu bar and the line under it
    int textTop = 0;     // below the button bar and its line
    Rect text, scroll;
};

int MenuBarHeight() {
    return GetFont(kDialogFont).height() + 6;
}

int LineHeight() {
    return GetFont(FontId::Dialog).height();
}

Areas AreasOf(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    Areas a;
    a.width = client.right;
    a.height = client.bottom;
    a.menuBottom = MenuBarHeight() + 1;
    a.textTop = a.menuBottom + kButtonBar + 1;
    a.scroll = {std::max(0, a.width - kScrollWidth), a.textTop, a.width,
                std::max(a.textTop, a.height)};
    a.text = {0, a.textTop, a.scroll.left, std::max(a.textTop, a.height)};
    return a;
}

Rect MenuItemRect(HDC hdc, int item) {
    int x = 0;
    Rect r;
    for (int i = 0; i <= item; ++i) {
        int w = TextWidth(hdc, StripMnemonic(kMenuBar[i].text).text) + 16;
        r = {x, 0, x + w, MenuBarHeight()};
        x += w;
    }
    return r;
}

Rect ButtonRectOf(HDC hdc, int button) {
    int x = 6;
    Rect r;
    const int top = MenuBarHeight() + 1 + (kButtonBar - kButtonHeight) / 2;
    for (int i = 0; i <= button; ++i) {
        int w = std::max(60, TextWidth(hdc, StripMnemonic(kButtonTexts[i]).text) + 16);
        r = {x, top, x + w, top + kButtonHeight};
        x += w + kButtonGap;
    }
    return r;
}

// ---- Layout: linear in the topic's text ----

void AddWord(Layout& layout, HDC hdc, int width, int spaceWidth, const std::string& word,
             bool spaceBefore, int jump, bool heading, int* x) {
    if (word.empty())
        return;
    auto newLine = [&]() {
        layout.lines.push_back({{}, heading});
        *x = 0;
    };
    int w = TextWidth(hdc, word);
    int gap = spaceBefore && *x > 0 ? spaceWidth : 0;
    if (*x > 0 && *x + gap + w > width) {
        newLine();
        gap = 0;
    }
    auto place = [&](const std::string& text, int textWidth, int before) {
        Line& line = layout.lines.back();
        if (jump >= 0 && layout.jumpLine.size() <= size_t(jump)) {
            layout.jumpLine.push_back(int(layout.lines.size()) - 1);
            layout.jumpPiece.push_back(int(line.pieces.size()));
        }
        if (!line.pieces.empty() && line.pieces.back().jump == jump) {
            Piece& last = line.pieces.back();
            if (before)
                last.text += ' ';
            last.text += text;
            last.width = *x + before + textWidth - last.x;
        } else {
            line.pieces.push_back({*x + before, textWidth, text, jump});
        }
        *x += before + textWidth;
    };
    if (w <= width || width <= 0) {
        place(word, w, gap);
        return;
    }
    // A word wider than the text area is broken where the area ends.
    if (*x > 0)
        newLine();
    std::string part;
    int partWidth = 0;
    for (char c : word) {
        int cw = TextWidth(hdc, std::string(1, c));
        if (!part.empty() && partWidth + cw > width) {
            place(part, partWidth, 0);
            newLine();
            part.clear();
            partWidth = 0;
        }
        part += c;
        partWidth += cw;
    }
    if (!part.empty())
        place(part, partWidth, 0);
}

void LayOutText(Layout& layout, HDC hdc, int width, const std::vector<HelpRun>& runs,
                bool heading) {
    const int spaceWidth = TextWidth(hdc, " ");
    layout.lines.push_back({{}, heading});
    int x = 0;
    bool spaceBefore = false;
    for (const HelpRun& run : runs) {
        int jump = -1;
        if (run.jump >= 0) {
            jump = int(layout.jumps.size());
            layout.jumps.push_back(run.jump);
        }
        size_t at = 0;
        const std::string& text = run.text;
        while (at < text.size()) {
            if (text[at] == ' ') {
                spaceBefore = true;
                ++at;
                continue;
            }
            size_t end = text.find(' ', at);
            if (end == std::string::npos)
                end = text.size();
            AddWord(layout, hdc, width, spaceWidth, text.substr(at, end - at), spaceBefore, jump,
                    heading, &x);
            spaceBefore = false;
            at = end;
        }
        if (jump >= 0 && layout.jumpLine.size() <= size_t(jump)) {
            // An empty jump: nothing to click, but the numbering stays in step.
            layout.jumpLine.push_back(-1);
            layout.jumpPiece.push_back(-1);
        }
    }
}

const Layout& CurrentLayout(HWND hwnd) {
    HelpState& s = State();
    Areas areas = AreasOf(hwnd);
    const int width = std::max(1, areas.text.right - areas.text.left - 2 * kPad);
    Layout& layout = s.layout;
    if (layout.valid && layout.width == width && layout.topic == s.topicNumber)
        return layout;
    layout = {};
    layout.width = width;
    layout.topic = s.topicNumber;
    layout.valid = true;
    auto it = s.file.topics.find(s.topicNumber);
    if (it == s.file.topics.end())
        return layout;
    HDC hdc = GetDC(0);
    SelectObject(hdc, HFONT(FontHandle(FontId::DialogBold)));
    LayOutText(layout, hdc, width, {{it->second.title, -1}}, true);
    SelectObject(hdc, HFONT(FontHandle(FontId::Dialog)));
    for (const std::string& paragraph : it->second.paragraphs) {
        layout.lines.push_back({});  // the blank line between paragraphs
        LayOutText(layout, hdc, width, ParseHelpRuns(paragraph), false);
    }
    ReleaseDC(0, hdc);
    return layout;
}

int PageLines(HWND hwnd) {
    Areas a = AreasOf(hwnd);
    return std::max(1, (a.text.bottom - a.text.top - 2 * kPad) / LineHeight());
}

int MostScroll(HWND hwnd) {
    return std::max(0, int(CurrentLayout(hwnd).lines.size()) - PageLines(hwnd));
}

void ScrollTo(HWND hwnd, int line) {
    HelpState& s = State();
    line = std::clamp(line, 0, MostScroll(hwnd));
    if (line != s.scroll) {
        s.scroll = line;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

// The scroll bar's parts in client coordinates: up arrow, down arrow, thumb.
Rect ScrollPart(HWND hwnd, int part) {
    Areas a = AreasOf(hwnd);
    const Rect& bar = a.scroll;
    const int arrow = std::min(kScrollWidth, (bar.bottom - bar.top) / 2);
    if (part == 0)
        return {bar.left, bar.top, bar.right, bar.top + arrow};
    if (part == 1)
        return {bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    const int shaftTop = bar.top + arrow, shaftBottom = bar.bottom - arrow;
    const int room = std::max(0, shaftBottom - shaftTop - kScrollWidth);
    const int most = MostScroll(hwnd);
    const int y = shaftTop + (most > 0 ? int(int64_t(room) * State().scroll / most) : 0);
    return {bar.left, y, bar.right, std::min(shaftBottom, y + kScrollWidth)};
}

// ---- Moving between topics ----

bool Enabled(HelpButton button) {
    const HelpState& s = State();
    switch (button) {
        case HelpButton::Contents:
            return s.topicNumber != s.file.contents;
        case HelpButton::Search:
            return s.file.topics.size() > 1;
        case HelpButton::Back:
            return !s.back.empty();
        case HelpButton::History:
            return s.history.size() > 1;
    }
    return false;
}

void Show(HWND hwnd, uint32_t number, bool remember) {
    HelpState& s = State();
    if (s.file.topics.count(number) == 0) {
        MessageBeep(0);
        return;
    }
    if (remember && number != s.topicNumber)
        s.back.push_back(s.topicNumber);
    s.topicNumber = number;
    s.scroll = 0;
    s.selectedJump = -1;
    s.history.erase(std::remove(s.history.begin(), s.history.end(), number), s.history.end());
    s.history.insert(s.history.begin(), number);
    if (s.history.size() > kHistoryLength)
        s.history.resize(kHistoryLength);
    if (hwnd)
        InvalidateRect(hwnd, nullptr, FALSE);
}

void GoBack(HWND hwnd) {
    HelpState& s = State();
    if (s.back.empty())
        return;
    uint32_t number = s.back.back();
    s.back.pop_back();
    Show(hwnd, number, false);
}

std::string TitleOf(uint32_t number) {
    auto it = State().file.topics.find(number);
    return it == State().file.topics.end() ? std::string() : it->second.title;
}

// A list of topics in a drop-down under a button; the one chosen is shown.
void ChooseTopic(HWND hwnd, const std::vector<uint32_t>& topics, const Rect& under) {
    std::vector<MenuItem> items;
    for (uint32_t number : topics) {
        std::string title = TitleOf(number);
        // A title's own '&' is not a mnemonic.
        std::string escaped;
        for (char c : title)
            escaped += c == '&' ? std::string("&&") : std::string(1, c);
        items.push_back({escaped, UINT(kFirstTopic + items.size())});
    }
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    MenuOptions options;
    options.byKeyboard = true;
    options.hot = {origin.x + under.left, origin.y + under.top, origin.x + under.right,
                   origin.y + under.bottom};
    MenuResult chosen = TrackDropDown(hwnd, items, options.hot.left, options.hot.bottom, options);
    const size_t index = size_t(chosen.command) - kFirstTopic;
    if (chosen.command >= kFirstTopic && index < topics.size())
        Show(hwnd, topics[index], true);
}

void Press(HWND hwnd, HelpButton button) {
    if (!Enabled(button)) {
        MessageBeep(0);
        return;
    }
    HelpState& s = State();
    HDC hdc = GetDC(hwnd);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    Rect r = ButtonRectOf(hdc, int(button));
    ReleaseDC(hwnd, hdc);
    switch (button) {
        case HelpButton::Contents:
            Show(hwnd, s.file.contents, true);
            break;
        case HelpButton::Search: {
            std::vector<uint32_t> all = s.file.order;
            std::stable_sort(all.begin(), all.end(), [](uint32_t a, uint32_t b) {
                return ansi::UpperCopy(TitleOf(a)) < ansi::UpperCopy(TitleOf(b));
            });
            ChooseTopic(hwnd, all, r);
            break;
        }
        case HelpButton::Back:
            GoBack(hwnd);
            break;
        case HelpButton::History:
            ChooseTopic(hwnd, s.history, r);
            break;
    }
}

// ---- Menus ----

std::vector<MenuItem> MenuItems(int item) {
    const HelpState& s = State();
    switch (item) {
        case 0:
            return {{"E&xit", kExit}};
        case 1:
            return {{"&Copy\tCtrl+Ins", kCopy, true}};
        case 2: {
            std::vector<MenuItem> items = {{"&Define", kDefineBookmark}};
            if (!s.bookmarks.empty())
                items.push_back({});
            for (size_t i = 0; i < s.bookmarks.size() && i < 9; ++i)
                items.push_back({"&" + std::to_string(i + 1) + " " + TitleOf(s.bookmarks[i]),
                                 UINT(kFirstBookmark + i), false, s.bookmarks[i] == s.topicNumber});
            return items;
        }
        default:
            return {{"&About Help...", kAbout}};
    }
}

void Close();

void Carry(HWND hwnd, UINT command) {
    HelpState& s = State();
    if (command == kExit) {
        Close();
    } else if (command == kDefineBookmark) {
        if (std::find(s.bookmarks.begin(), s.bookmarks.end(), s.topicNumber) == s.bookmarks.end())
            s.bookmarks.push_back(s.topicNumber);
    } else if (command == kAbout) {
        std::string text = s.file.title + "\n\nShown by the help engine of this system.";
        MessageBox(hwnd, text.c_str(), "About Help", MB_OK);
    } else if (command >= kFirstBookmark && size_t(command - kFirstBookmark) < s.bookmarks.size()) {
        Show(hwnd, s.bookmarks[command - kFirstBookmark], true);
    }
}

// Opens the menu bar's menu `item` (-1: the window menu) and goes on to its neighbours as the
// user asks; carries out what is chosen.
void RunMenuBar(HWND hwnd, int item, bool byKeyboard) {
    const int count = int(std::size(kMenuBar));
    for (int guard = 0; guard < 64 && IsWindow(hwnd); ++guard) {
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        MenuOptions options;
        options.byKeyboard = byKeyboard;
        std::vector<MenuItem> items;
        int x, y;
        if (item < 0) {
            RECT window;
            GetWindowRect(hwnd, &window);
            Window* w = LookupWindow(hwnd);
            if (w == nullptr)
                return;
            FrameParts parts = PartsOf(w->style, w->exStyle, window.right - window.left,
                                       window.bottom - window.top);
            options.hot = {window.left + parts.systemBox.left, window.top + parts.systemBox.top,
                           window.left + parts.systemBox.right,
                           window.top + parts.systemBox.bottom};
            options.openedAt = byKeyboard ? 0 : GetTickCount();
            items = SystemMenuItems(hwnd);
            x = window.left + parts.caption.left;
            y = window.top + parts.caption.bottom + 1;
        } else {
            HDC hdc = GetDC(hwnd);
            SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
            Rect r = MenuItemRect(hdc, item);
            ReleaseDC(hwnd, hdc);
            options.hot = {origin.x + r.left, origin.y + r.top, origin.x + r.right,
                           origin.y + r.bottom};
            items = MenuItems(item);
            x = options.hot.left;
            y = options.hot.bottom;
        }
        State().openMenu = item;  // shown inverted while its menu is open
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        MenuResult chosen = TrackDropDown(hwnd, items, x, y, options);
        if (!IsWindow(hwnd))
            return;
        State().openMenu = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (chosen.neighbour != 0) {
            item = item + chosen.neighbour;
            if (item < -1)
                item = count - 1;
            if (item >= count)
                item = -1;
            byKeyboard = true;
            continue;
        }
        if (chosen.pressedOutside) {
            // A press on another item of the bar opens that menu.
            POINT p = chosen.press;
            ScreenToClient(hwnd, &p);
            HDC hdc = GetDC(hwnd);
            SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
            int next = -2;
            for (int i = 0; i < count; ++i) {
                Rect r = MenuItemRect(hdc, i);
                if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                    next = i;
            }
            ReleaseDC(hwnd, hdc);
            if (next >= 0) {
                item = next;
                byKeyboard = false;
                continue;
            }
            return;
        }
        if (item < 0) {
            if (chosen.doubleClicked)
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            else if (chosen.command != 0)
                SendMessage(hwnd, WM_SYSCOMMAND, chosen.command, 0);
        } else if (chosen.command != 0) {
            Carry(hwnd, chosen.command);
        }
        return;
    }
}

// ---- Painting ----

void PaintMenuBar(HDC hdc, const Areas& a) {
    using namespace look;
    FillSolid(hdc, 0, 0, a.width, a.menuBottom - 1, kWindow);
    FillSolid(hdc, 0, a.menuBottom - 1, a.width, a.menuBottom, kWindowFrame);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kWindowText);
    const int h = TextHeight(hdc);
    for (int i = 0; i < int(std::size(kMenuBar)); ++i) {
        Rect r = MenuItemRect(hdc, i);
        const bool open = State().openMenu == i;
        if (open)
            FillSolid(hdc, r.left, r.top, r.right, r.bottom, kHighlight);
        SetTextColor(hdc, open ? kHighlightText : kWindowText);
        DrawMnemonicLine(hdc, r.left + 8, (MenuBarHeight() - h) / 2, kMenuBar[i].text,
                         Prefix::Mnemonics);
    }
}

void PaintButtonBar(HDC hdc, const Areas& a) {
    using namespace look;
    const HelpState& s = State();
    FillSolid(hdc, 0, a.menuBottom, a.width, a.textTop - 1, kButtonFace);
    FillSolid(hdc, 0, a.textTop - 1, a.width, a.textTop, kWindowFrame);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    SetBkMode(hdc, TRANSPARENT);
    const int h = TextHeight(hdc);
    for (int i = 0; i < 4; ++i) {
        Rect r = ButtonRectOf(hdc, i);
        const bool down = s.pressedButton == i;
        // The bar is grey: the rounded corners take its colour, not the window's.
        DrawPushButtonFaceAt(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             ButtonKind::Normal, down ? ButtonPress::Down : ButtonPress::Up);
        for (auto [x, y] : {std::pair{r.left, r.top},
                            {r.right - 1, r.top},
                            {r.left, r.bottom - 1},
                            {r.right - 1, r.bottom - 1}})
            SetPixel(hdc, int16_t(x), int16_t(y), kButtonFace);
        const std::string text = kButtonTexts[i];
        const int w = TextWidth(hdc, StripMnemonic(text).text);
        SetTextColor(hdc, Enabled(HelpButton(i)) ? kButtonText : kGrayText);
        const int shift = down ? 2 : 0;
        DrawMnemonicLine(hdc, (r.left + r.right - w) / 2 + shift,
                         (r.top + r.bottom - h) / 2 + shift - 1, text, Prefix::Mnemonics);
    }
}

void PaintScrollBar(HWND hwnd, HDC hdc, const Areas& a) {
    using namespace look;
    const Rect& bar = a.scroll;
    if (bar.bottom - bar.top < 2)
        return;
    FillSolid(hdc, bar.left, bar.top, bar.right, bar.bottom, kButtonFace);
    // The shaft: a light dither of grey and white, with a black line along the text.
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left + 1 + ((y + bar.left) & 1); x < bar.right; x += 2)
            SetPixel(hdc, int16_t(x), int16_t(y), kWindow);
    FillSolid(hdc, bar.left, bar.top, bar.left + 1, bar.bottom, kWindowFrame);
    const Rect up = ScrollPart(hwnd, 0), down = ScrollPart(hwnd, 1), thumb = ScrollPart(hwnd, 2);
    DrawCaptionButton(hdc, up.left + 1, up.top, up.right, up.bottom - 1, Arrow::Up);
    FillSolid(hdc, up.left, up.bottom - 1, up.right, up.bottom, kWindowFrame);
    DrawCaptionButton(hdc, down.left + 1, down.top + 1, down.right, down.bottom, Arrow::Down);
    FillSolid(hdc, down.left, down.top, down.right, down.top + 1, kWindowFrame);
    if (MostScroll(hwnd) > 0) {
        DrawCaptionButton(hdc, thumb.left + 1, thumb.top, thumb.right, thumb.bottom, Arrow::None);
        FillSolid(hdc, thumb.left, thumb.top - 1, thumb.right, thumb.top, kWindowFrame);
        FillSolid(hdc, thumb.left, thumb.bottom, thumb.right, thumb.bottom + 1, kWindowFrame);
    }
}

void PaintTopic(HWND hwnd, HDC hdc, const Areas& a) {
    using namespace look;
    const HelpState& s = State();
    FillSolid(hdc, a.text.left, a.text.top, a.text.right, a.text.bottom, kWindow);
    const Layout& layout = CurrentLayout(hwnd);
    SetBkMode(hdc, TRANSPARENT);
    const int h = LineHeight();
    int y = a.text.top + kPad;
    for (size_t i = size_t(s.scroll); i < layout.lines.size() && y < a.text.bottom; ++i, y += h) {
        const Line& line = layout.lines[i];
        SelectObject(hdc, HFONT(FontHandle(line.heading ? FontId::DialogBold : FontId::Dialog)));
        for (const Piece& piece : line.pieces) {
            const int x = a.text.left + kPad + piece.x;
            const bool jump = piece.jump >= 0;
            const bool selected = jump && piece.jump == s.selectedJump;
            if (selected)
                FillSolid(hdc, x - 1, y, x + piece.width + 1, y + h, kWindowText);
            SetTextColor(hdc, selected ? kWindow : jump ? kJumpColour : kWindowText);
            TextOut(hdc, int16_t(x), int16_t(y), piece.text.data(), int16_t(piece.text.size()));
            if (jump)
                FillSolid(hdc, x, y + h - 2, x + piece.width, y + h - 1,
                          selected ? kWindow : kJumpColour);
        }
    }
}

void Paint(HWND hwnd, HDC hdc) {
    Areas a = AreasOf(hwnd);
    PaintMenuBar(hdc, a);
    PaintButtonBar(hdc, a);
    PaintTopic(hwnd, hdc, a);
    PaintScrollBar(hwnd, hdc, a);
}

void PaintFrame(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    Window* window = LookupWindow(hwnd);
    FrameExtras extras;
    extras.sizing = true;
    extras.minimizeBox = extras.maximizeBox = true;
    extras.maximized = window && window->maximized;
    HDC dc = GetWindowDC(hwnd);
    DrawCaptionedFrame(dc, rect.right - rect.left, rect.bottom - rect.top, State().file.title,
                       State().active ? Activation::Active : Activation::Inactive, Caption::Bar,
                       true, extras);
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

// ---- Input ----

int JumpAt(HWND hwnd, POINT p) {
    const HelpState& s = State();
    Areas a = AreasOf(hwnd);
    if (p.x < a.text.left || p.x >= a.text.right || p.y < a.text.top + kPad)
        return -1;
    const Layout& layout = CurrentLayout(hwnd);
    size_t line = size_t(s.scroll) + size_t((p.y - a.text.top - kPad) / LineHeight());
    if (line >= layout.lines.size())
        return -1;
    const int x = p.x - a.text.left - kPad;
    for (const Piece& piece : layout.lines[line].pieces)
        if (piece.jump >= 0 && x >= piece.x && x < piece.x + piece.width)
            return piece.jump;
    return -1;
}

void FollowJump(HWND hwnd, int jump) {
    const Layout& layout = CurrentLayout(hwnd);
    if (jump < 0 || size_t(jump) >= layout.jumps.size())
        return;
    int64_t target = layout.jumps[size_t(jump)];
    if (target < 0 || target > 0xFFFFFFFFLL || State().file.topics.count(uint32_t(target)) == 0) {
        MessageBeep(0);
        return;
    }
    Show(hwnd, uint32_t(target), true);
}

// Tab's selection: the next (or previous) jump, scrolled into view.
void SelectJump(HWND hwnd, bool previous) {
    HelpState& s = State();
    const Layout& layout = CurrentLayout(hwnd);
    const int n = int(layout.jumps.size());
    if (n == 0)
        return;
    int next =
        s.selectedJump < 0 ? (previous ? n - 1 : 0) : (s.selectedJump + (previous ? n - 1 : 1)) % n;
    s.selectedJump = next;
    int line = layout.jumpLine[size_t(next)];
    if (line >= 0 && (line < s.scroll || line >= s.scroll + PageLines(hwnd)))
        ScrollTo(hwnd, line - PageLines(hwnd) / 2);
    InvalidateRect(hwnd, nullptr, FALSE);
}

bool In(const Rect& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void MouseDown(HWND hwnd, POINT p) {
    HelpState& s = State();
    HDC hdc = GetDC(hwnd);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    for (int i = 0; i < int(std::size(kMenuBar)); ++i)
        if (In(MenuItemRect(hdc, i), p)) {
            ReleaseDC(hwnd, hdc);
            RunMenuBar(hwnd, i, false);
            return;
        }
    for (int i = 0; i < 4; ++i)
        if (In(ButtonRectOf(hdc, i), p)) {
            ReleaseDC(hwnd, hdc);
            if (!Enabled(HelpButton(i))) {
                MessageBeep(0);
                return;
            }
            s.pressedButton = i;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return;
        }
    ReleaseDC(hwnd, hdc);
    if (In(ScrollPart(hwnd, 0), p)) {
        ScrollTo(hwnd, s.scroll - 1);
    } else if (In(ScrollPart(hwnd, 1), p)) {
        ScrollTo(hwnd, s.scroll + 1);
    } else if (In(ScrollPart(hwnd, 2), p) && MostScroll(hwnd) > 0) {
        s.thumbDragging = true;
        s.thumbGrab = p.y - ScrollPart(hwnd, 2).top;
        SetCapture(hwnd);
    } else if (In(AreasOf(hwnd).scroll, p)) {
        // The shaft: a page towards the press.
        ScrollTo(hwnd, s.scroll + (p.y < ScrollPart(hwnd, 2).top ? -1 : 1) * PageLines(hwnd));
    } else if (int jump = JumpAt(hwnd, p); jump >= 0) {
        FollowJump(hwnd, jump);
    }
}

void ThumbTo(HWND hwnd, int y) {
    const HelpState& s = State();
    Rect up = ScrollPart(hwnd, 0), down = ScrollPart(hwnd, 1);
    const int room = std::max(1, down.top - up.bottom - kScrollWidth);
    const int top = std::clamp(y - s.thumbGrab - up.bottom, 0, room);
    ScrollTo(hwnd, int((int64_t(top) * MostScroll(hwnd) + room / 2) / room));
}

void MouseUp(HWND hwnd, POINT p) {
    HelpState& s = State();
    if (s.thumbDragging) {
        ThumbTo(hwnd, p.y);
        s.thumbDragging = false;
        ReleaseCapture();
        return;
    }
    if (s.pressedButton < 0)
        return;
    const int button = s.pressedButton;
    s.pressedButton = -1;
    ReleaseCapture();
    InvalidateRect(hwnd, nullptr, FALSE);
    HDC hdc = GetDC(hwnd);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    const bool over = In(ButtonRectOf(hdc, button), p);
    ReleaseDC(hwnd, hdc);
    if (over)
        Press(hwnd, HelpButton(button));
}

POINT PointOf(LPARAM lParam) {
    return {int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))};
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
        case WM_SIZE:
            ScrollTo(hwnd, s.scroll);  // the layout follows the new width
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            Paint(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            MouseDown(hwnd, PointOf(lParam));
            return 0;
        case WM_MOUSEMOVE:
            if (s.thumbDragging)
                ThumbTo(hwnd, PointOf(lParam).y);
            return 0;
        case WM_LBUTTONUP:
            MouseUp(hwnd, PointOf(lParam));
            return 0;
        case WM_KEYDOWN:
            switch (wParam) {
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
                    ScrollTo(hwnd, MostScroll(hwnd));
                    return 0;
                case VK_TAB:
                    SelectJump(hwnd, GetKeyState(VK_SHIFT) < 0);
                    return 0;
                case VK_RETURN:
                    FollowJump(hwnd, s.selectedJump);
                    return 0;
                case VK_F10:
                    RunMenuBar(hwnd, 0, true);
                    return 0;
                default:
                    return 0;  // Esc included: it leaves the window open
            }
        case WM_CHAR: {
            // A button's underlined letter presses it.
            const char wanted = char(ansi::Upper(uint8_t(wParam)));
            for (int i = 0; i < 4; ++i)
                if (MnemonicLetter(kButtonTexts[i]) == wanted && wanted != 0) {
                    Press(hwnd, HelpButton(i));
                    return 0;
                }
            return 0;
        }
        case WM_SYSKEYDOWN:
            // Alt pressed and released on its own, like F10, goes to the menu bar.
            s.altAlone = wParam == VK_MENU;
            if (wParam == VK_F10) {
                RunMenuBar(hwnd, 0, true);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_SYSKEYUP:
            if (wParam == VK_MENU && s.altAlone) {
                s.altAlone = false;
                RunMenuBar(hwnd, 0, true);
            }
            return 0;
        case WM_SYSCHAR: {
            // Alt and a menu's underlined letter opens it.
            const char wanted = char(ansi::Upper(uint8_t(wParam)));
            for (int i = 0; i < int(std::size(kMenuBar)); ++i)
                if (MnemonicLetter(kMenuBar[i].text) == wanted && wanted != 0) {
                    RunMenuBar(hwnd, i, true);
                    return 0;
                }
            return 0;
        }
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    Close();
                    return 0;
                case SC_KEYMENU:
                    if (lParam == ' ') {
                        RunMenuBar(hwnd, -1, true);
                        return 0;
                    }
                    return 0;
                case SC_MOUSEMENU:
                    RunMenuBar(hwnd, -1, false);
                    return 0;
                default:
                    return DefWindowProc(hwnd, message, wParam, lParam);
            }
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
    if (file.topics.count(number) == 0)
        return false;
    if (!s.registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = HelpProc;
        wc.lpszClassName = kHelpClass;
        wc.style = CS_DBLCLKS;
        RegisterClass(&wc);
        s.registered = true;
    }
    InstallFrameCommands();
    const bool sameFile = s.window != 0 && s.file.title == file.title && s.file.order == file.order;
    s.file = file;
    if (s.file.title.empty())
        s.file.title = "Help";
    s.layout = {};
    if (!sameFile) {
        s.back.clear();
        s.history.clear();
        s.bookmarks.clear();
    }
    if (s.window == 0) {
        HWND active = GetActiveWindow();
        s.previousActive = active ? active : caller;
        Show(0, number, false);
        s.window = CreateWindowEx(0, kHelpClass, s.file.title.c_str(), WS_OVERLAPPEDWINDOW,
                                  int16_t(kLeft), int16_t(kTop), kWidth, kHeight, 0, 0, 0, 0);
        if (s.window == 0)
            return false;
    } else {
        Show(s.window, number, sameFile);
        SetWindowText(s.window, s.file.title.c_str());
        InvalidateRect(s.window, nullptr, TRUE);
        if (Window* window = LookupWindow(s.window); window && window->minimized)
            SendMessage(s.window, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    ShowWindow(s.window, SW_SHOWNORMAL);
    SetActiveWindow(s.window);
    SetFocus(s.window);
    return true;
}

}  // namespace

std::vector<HelpRun> ParseHelpRuns(std::string_view text) {
    std::vector<HelpRun> runs;
    auto plain = [&](std::string_view piece) {
        if (piece.empty())
            return;
        if (runs.empty() || runs.back().jump >= 0)
            runs.push_back({});
        runs.back().text.append(piece);
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t brace = text.find_first_of("{}", at);
        if (brace == std::string_view::npos) {
            plain(text.substr(at));
            break;
        }
        plain(text.substr(at, brace - at));
        at = brace;
        if (at + 1 < text.size() && text[at + 1] == text[at]) {
            plain(text.substr(at, 1));  // "{{" or "}}"
            at += 2;
            continue;
        }
        if (text[at] == '}') {
            plain("}");
            ++at;
            continue;
        }
        // {text|number}: the number is digits only; anything else shows as written. The text
        // holds no brace, so only the next brace can close it: each is looked at once.
        size_t close = text.find_first_of("{}", at + 1);
        if (close == std::string_view::npos || text[close] != '}') {
            plain("{");
            ++at;
            continue;
        }
        size_t bar = text.substr(at + 1, close - at - 1).rfind('|');
        if (bar == std::string_view::npos) {
            plain("{");
            ++at;
            continue;
        }
        bar += at + 1;
        std::string_view digits = text.substr(bar + 1, close - bar - 1);
        std::string_view label = text.substr(at + 1, bar - at - 1);
        bool number = !digits.empty() && digits.size() <= 9 &&
                      std::all_of(digits.begin(), digits.end(),
                                  [](char c) { return std::isdigit(uint8_t(c)) != 0; });
        if (!number) {
            plain("{");
            ++at;
            continue;
        }
        runs.push_back({std::string(label), int64_t(std::stoul(std::string(digits)))});
        at = close + 1;
    }
    return runs;
}

std::optional<HelpFile> ParseHelpFile(std::string_view text) {
    HelpFile file;
    HelpTopic* topic = nullptr;
    HelpTopic ignored;
    std::string paragraph;
    bool contentsGiven = false;
    auto endParagraph = [&]() {
        if (topic && !paragraph.empty())
            topic->paragraphs.push_back(std::move(paragraph));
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
            if (added) {
                topic->title = Trim(std::string_view(rest).substr(digits));
                file.order.push_back(number);
            }
            continue;
        }
        if (topic == nullptr) {
            if (line.rfind("@title", 0) == 0) {
                file.title = Trim(std::string_view(line).substr(6));
            } else if (line.rfind("@contents", 0) == 0) {
                std::string number = Trim(std::string_view(line).substr(9));
                if (!number.empty() && number.size() <= 9 &&
                    std::all_of(number.begin(), number.end(),
                                [](char c) { return std::isdigit(uint8_t(c)) != 0; })) {
                    file.contents = uint32_t(std::stoul(number));
                    contentsGiven = true;
                }
            }
            continue;
        }
        if (line.empty()) {
            endParagraph();
            continue;
        }
        // Appended in place: joining by copies would take time quadratic in a long paragraph.
        if (!paragraph.empty())
            paragraph += ' ';
        paragraph += line;
    }
    endParagraph();
    if (file.topics.empty())
        return std::nullopt;
    if (!contentsGiven || file.topics.count(file.contents) == 0)
        file.contents = file.order.front();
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

int HelpWindowLines() {
    HWND window = HelpWindow();
    return window ? int(CurrentLayout(window).lines.size()) : 0;
}

bool HelpButtonEnabled(HelpButton button) {
    return HelpWindow() != 0 && Enabled(button);
}

namespace {

bool ToScreen(HWND hwnd, const Rect& r, RECT* rect) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    *rect = {int16_t(origin.x + r.left), int16_t(origin.y + r.top), int16_t(origin.x + r.right),
             int16_t(origin.y + r.bottom)};
    return r.left < r.right && r.top < r.bottom;
}

}  // namespace

bool HelpButtonRect(HelpButton button, RECT* rect) {
    HWND window = HelpWindow();
    if (window == 0 || rect == nullptr)
        return false;
    HDC hdc = GetDC(window);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    Rect r = ButtonRectOf(hdc, int(button));
    ReleaseDC(window, hdc);
    return ToScreen(window, r, rect);
}

bool HelpMenuRect(int item, RECT* rect) {
    HWND window = HelpWindow();
    if (window == 0 || rect == nullptr || item < 0 || item >= int(std::size(kMenuBar)))
        return false;
    HDC hdc = GetDC(window);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    Rect r = MenuItemRect(hdc, item);
    ReleaseDC(window, hdc);
    return ToScreen(window, r, rect);
}

bool HelpJumpRect(int jump, RECT* rect) {
    HWND window = HelpWindow();
    if (window == 0 || rect == nullptr)
        return false;
    const Layout& layout = CurrentLayout(window);
    if (jump < 0 || size_t(jump) >= layout.jumps.size() || layout.jumpLine[size_t(jump)] < 0)
        return false;
    const int line = layout.jumpLine[size_t(jump)];
    const Piece& piece = layout.lines[size_t(line)].pieces[size_t(layout.jumpPiece[size_t(jump)])];
    Areas a = AreasOf(window);
    const int y = a.text.top + kPad + (line - State().scroll) * LineHeight();
    if (line < State().scroll || y + LineHeight() > a.text.bottom)
        return false;
    const int x = a.text.left + kPad + piece.x;
    return ToScreen(window, {x, y, x + piece.width, y + LineHeight()}, rect);
}

bool HelpScrollRect(int part, RECT* rect) {
    HWND window = HelpWindow();
    if (window == 0 || rect == nullptr || part < 0 || part > 2)
        return false;
    return ToScreen(window, ScrollPart(window, part), rect);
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
