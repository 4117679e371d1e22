// What tests look at in the help window: its state and where its parts are on the screen.
#include "platform/help/help.h"

#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/help/help_window.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform {

using namespace help;

// The stored handle may outlast its window, so it is checked before the other functions rely on
// it; 0 means no help window.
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
    // Counts the heading and the blank lines between paragraphs as well, and lays the topic out
    // first if the kept layout doesn't match.
    HWND window = HelpWindow();
    return window ? int(CurrentLayout(window).lines.size()) : 0;
}

bool HelpButtonEnabled(HelpButton button) {
    return HelpWindow() != 0 && Enabled(button);
}

namespace {

// Moves a client rectangle to the screen: with the client origin at (100, 50), 6 to 66 across
// becomes 106 to 166. An empty rectangle is still written to *rect, but the answer is false.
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
    // Button widths depend on the selected font, so this has to be the one PaintButtonBar uses.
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
    // A jump without text has a line of -1 and no piece to look up.
    if (jump < 0 || size_t(jump) >= layout.jumps.size() || layout.jumpLine[size_t(jump)] < 0)
        return false;
    const int line = layout.jumpLine[size_t(jump)];
    // For a jump broken over several lines, this is its first piece.
    const Piece& piece = layout.lines[size_t(line)].pieces[size_t(layout.jumpPiece[size_t(jump)])];
    Areas a = AreasOf(window);
    const int y = a.text.top + kPad + (line - State().scroll) * LineHeight();
    // The line must be in view as a whole; one cut off at the bottom gives false although part of
    // it is painted.
    if (line < State().scroll || y + LineHeight() > a.text.bottom)
        return false;
    const int x = a.text.left + kPad + piece.x;
    return ToScreen(window, {x, y, x + piece.width, y + LineHeight()}, rect);
}

bool HelpScrollRect(int part, RECT* rect) {
    HWND window = HelpWindow();
    if (window == 0 || rect == nullptr || part < 0 || part > 2)
        return false;
    // The thumb's place is given even when the topic fits and PaintScrollBar draws none.
    return ToScreen(window, ScrollPart(window, part), rect);
}

}  // namespace platform
