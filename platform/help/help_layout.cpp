// The help window's client area: where the menu bar, the button bar, the topic and the scroll
// bar lie; the topic's layout, linear in its text; and scrolling.
#include <algorithm>

#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/help/help_window.h"
#include "platform/user/look.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform::help {

namespace {

// Puts one word at *x on the last line of the layout, wrapping first if it doesn't fit, and moves
// *x past it. The layout must already hold a line, as LayOutText makes sure before its first word.
void AddWord(Layout& layout, HDC hdc, int width, int spaceWidth, const std::string& word,
             bool spaceBefore, int jump, bool heading, int* x) {
    if (word.empty())
        return;
    auto newLine = [&]() {
        layout.lines.push_back({{}, heading});
        *x = 0;
    };
    int w = TextWidth(hdc, word);
    // A space at the start of a line is dropped. Otherwise it counts in the fit: with width 100,
    // *x at 60, a space of 4 and a word of 40, 60 + 4 + 40 = 104, so the word wraps.
    int gap = spaceBefore && *x > 0 ? spaceWidth : 0;
    if (*x > 0 && *x + gap + w > width) {
        newLine();
        // The gap was measured for the line just left; kept, it would indent the word on the new
        // one.
        gap = 0;
    }
    auto place = [&](const std::string& text, int textWidth, int before) {
        Line& line = layout.lines.back();
        // Jumps are numbered in the order they are met, so jumpLine is still no longer than the
        // jump's number until its first piece is placed. Later pieces of the same jump fail this
        // test, and the recorded place stays the first.
        if (jump >= 0 && layout.jumpLine.size() <= size_t(jump)) {
            layout.jumpLine.push_back(int(layout.lines.size()) - 1);
            layout.jumpPiece.push_back(int(line.pieces.size()));
        }
        // Neighbouring words of the same jump, or of plain text (-1), grow one piece instead of
        // adding more. The width is taken from the piece's start: a piece at 10 that ends at 40,
        // plus a space of 4 and a word of 20, becomes 40 + 4 + 20 - 10 = 54 wide.
        if (!line.pieces.empty() && line.pieces.back().jump == jump) {
            Piece& last = line.pieces.back();
            if (before)
                last.text += ' ';
            last.text += text;
            last.width = *x + before + textWidth - last.x;
        } else {
            // The gap before a new piece lies outside it, so a jump's underline doesn't reach
            // under the space in front of it.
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
        // A part takes at least one character before it may be broken off, so the loop gets on
        // even where a single character is wider than the area. With width 50 and characters of 8,
        // six fit (48) and the seventh starts a new line.
        if (!part.empty() && partWidth + cw > width) {
            place(part, partWidth, 0);
            newLine();
            part.clear();
            partWidth = 0;
        }
        part += c;
        partWidth += cw;
    }
    // The rest stays on the last line with *x behind it, so the next word can follow there.
    if (!part.empty())
        place(part, partWidth, 0);
}

void LayOutText(Layout& layout, HDC hdc, int width, const std::vector<HelpRun>& runs,
                bool heading) {
    const int spaceWidth = TextWidth(hdc, " ");
    // The line is opened even if the runs hold no word: AddWord needs one to write to, and an
    // empty paragraph still takes its row.
    layout.lines.push_back({{}, heading});
    int x = 0;
    // Kept across runs, so a space at the end of one run separates it from the next, while a full
    // stop right after a jump gets no gap.
    bool spaceBefore = false;
    for (const HelpRun& run : runs) {
        int jump = -1;
        if (run.jump >= 0) {
            // The index counts through the whole layout, since title and paragraphs all add to the
            // same one; run.jump itself is the target topic.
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

}  // namespace

int MenuBarHeight() {
    return GetFont(kDialogFont).height() + 6;
}

int LineHeight() {
    return GetFont(FontId::Dialog).height();
}

// Divides the client area from the top down. The std::max calls keep the rectangles from turning
// inside out in a tiny window. For a client area of 300 by 200 and a menu bar 19 high, menuBottom
// is 20, textTop is 20 + 30 + 1 = 51, the text spans 0 to 283 and the scroll bar 283 to 300.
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
    // An item's left edge is the sum of the widths before it, so the walk starts at the first
    // item. The 16 added is 8 on either side of the text, which PaintMenuBar counts on.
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

// The result refers to the layout kept in State and is overwritten when a later call finds another
// width or topic. The file is not part of the check: a new file that shows the same topic number
// needs valid cleared.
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
    // Set before the topic is looked up, so a missing topic is remembered as an empty layout too.
    layout.valid = true;
    auto it = s.file.topics.find(s.topicNumber);
    if (it == s.file.topics.end())
        return layout;
    HDC hdc = GetDC(0);
    // TextWidth measures in the font selected here, so title and body each need theirs before
    // being laid out. PaintTopic must use the same two, or the pieces would not meet.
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
    // Counts whole lines between the paddings: 200 high with lines of 13 gives 184 / 13 = 14. At
    // least 1, even when the area is too low for a line.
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
    // In a low bar each arrow takes half the height, so the two never overlap.
    const int arrow = std::min(kScrollWidth, (bar.bottom - bar.top) / 2);
    if (part == 0)
        return {bar.left, bar.top, bar.right, bar.top + arrow};
    if (part == 1)
        return {bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    const int shaftTop = bar.top + arrow, shaftBottom = bar.bottom - arrow;
    const int room = std::max(0, shaftBottom - shaftTop - kScrollWidth);
    const int most = MostScroll(hwnd);
    const int y = shaftTop + (most > 0 ? int(int64_t(room) * State().scroll / most) : 0);
    // A shaft shorter than the thumb cuts the thumb off at the lower arrow.
    return {bar.left, y, bar.right, std::min(shaftBottom, y + kScrollWidth)};
}

}  // namespace platform::help
