// Painting the help window's client area: the menu bar, the button bar, the topic from its
// layout and the scroll bar.
#include <utility>

#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/help/help_window.h"
#include "platform/user/look.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform::help {

namespace {

constexpr COLORREF kJumpColour = RGB(0, 128, 0);

void PaintMenuBar(HDC hdc, const Areas& a) {
    using namespace look;
    // The last row above menuBottom is kept for the dividing line: with menuBottom at 20, rows 0
    // to 18 are background and row 19 is the line.
    FillSolid(hdc, 0, 0, a.width, a.menuBottom - 1, kWindow);
    FillSolid(hdc, 0, a.menuBottom - 1, a.width, a.menuBottom, kWindowFrame);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kWindowText);
    const int h = TextHeight(hdc);
    for (int i = 0; i < int(std::size(kMenuBar)); ++i) {
        Rect r = MenuItemRect(hdc, i);
        // openMenu is -1 both with no menu open and with the window menu open, so in either case
        // no item is inverted.
        const bool open = State().openMenu == i;
        if (open)
            FillSolid(hdc, r.left, r.top, r.right, r.bottom, kHighlight);
        SetTextColor(hdc, open ? kHighlightText : kWindowText);
        // Starts 8 in from the item's edge, half of the 16 that MenuItemRect adds to the text's
        // width.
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
    // The index serves for the text, the rectangle and the HelpButton value alike, so kButtonTexts
    // and the enumeration must keep the same order.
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
        // Measured without the mnemonic's '&', which is not drawn as a character; counting it
        // would push the text off centre.
        const int w = TextWidth(hdc, StripMnemonic(text).text);
        SetTextColor(hdc, Enabled(HelpButton(i)) ? kButtonText : kGrayText);
        const int shift = down ? 2 : 0;
        // Centred between the edges: text 40 wide in a button from 6 to 66 starts at (6 + 66 - 40)
        // / 2 = 16. A button held down shifts it by 2 to the right and down.
        DrawMnemonicLine(hdc, (r.left + r.right - w) / 2 + shift,
                         (r.top + r.bottom - h) / 2 + shift - 1, text, Prefix::Mnemonics);
    }
}

void PaintScrollBar(HWND hwnd, HDC hdc, const Areas& a) {
    using namespace look;
    const Rect& bar = a.scroll;
    // Below two rows ScrollPart's arrows have no height at all, so there is nothing to draw.
    if (bar.bottom - bar.top < 2)
        return;
    // This grey is half of the dither: the loop sets white on alternate pixels and starts one
    // pixel later on every second row, which gives a checkerboard.
    FillSolid(hdc, bar.left, bar.top, bar.right, bar.bottom, kButtonFace);
    // The shaft: a light dither of grey and white, with a black line along the text.
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left + 1 + ((y + bar.left) & 1); x < bar.right; x += 2)
            SetPixel(hdc, int16_t(x), int16_t(y), kWindow);
    FillSolid(hdc, bar.left, bar.top, bar.left + 1, bar.bottom, kWindowFrame);
    const Rect up = ScrollPart(hwnd, 0), down = ScrollPart(hwnd, 1), thumb = ScrollPart(hwnd, 2);
    // The button begins one pixel in, to spare the black line along the text, and ends one row
    // early to leave room for the line under it.
    DrawCaptionButton(hdc, up.left + 1, up.top, up.right, up.bottom - 1, Arrow::Up);
    FillSolid(hdc, up.left, up.bottom - 1, up.right, up.bottom, kWindowFrame);
    DrawCaptionButton(hdc, down.left + 1, down.top + 1, down.right, down.bottom, Arrow::Down);
    FillSolid(hdc, down.left, down.top, down.right, down.top + 1, kWindowFrame);
    // A topic that fits has nowhere to scroll to, so the shaft stays without a thumb.
    if (MostScroll(hwnd) > 0) {
        DrawCaptionButton(hdc, thumb.left + 1, thumb.top, thumb.right, thumb.bottom, Arrow::None);
        // The thumb's lines lie just outside it. At either end of its travel they fall on the
        // arrow's own line, so no double line appears.
        FillSolid(hdc, thumb.left, thumb.top - 1, thumb.right, thumb.top, kWindowFrame);
        FillSolid(hdc, thumb.left, thumb.bottom, thumb.right, thumb.bottom + 1, kWindowFrame);
    }
}

void PaintTopic(HWND hwnd, HDC hdc, const Areas& a) {
    using namespace look;
    const HelpState& s = State();
    // The scrolling and topic changes invalidate without erasing, so the old text has to be
    // covered here.
    FillSolid(hdc, a.text.left, a.text.top, a.text.right, a.text.bottom, kWindow);
    const Layout& layout = CurrentLayout(hwnd);
    SetBkMode(hdc, TRANSPARENT);
    const int h = LineHeight();
    int y = a.text.top + kPad;
    // Goes on while a line's top is inside the area, so a last line may show in part although
    // PageLines doesn't count it.
    for (size_t i = size_t(s.scroll); i < layout.lines.size() && y < a.text.bottom; ++i, y += h) {
        const Line& line = layout.lines[i];
        // Must be the font CurrentLayout measured this line with, since the pieces' positions and
        // widths come from there.
        SelectObject(hdc, HFONT(FontHandle(line.heading ? FontId::DialogBold : FontId::Dialog)));
        for (const Piece& piece : line.pieces) {
            const int x = a.text.left + kPad + piece.x;
            const bool jump = piece.jump >= 0;
            const bool selected = jump && piece.jump == s.selectedJump;
            // The box reaches one pixel past the text on both sides, and the text and underline
            // change to the background colour to show up on it.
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

}  // namespace

// One set of areas serves all four painters, so their edges meet. The scroll bar comes last: in a
// very narrow window a character can run past the text area, and the bar then covers it.
void Paint(HWND hwnd, HDC hdc) {
    Areas a = AreasOf(hwnd);
    PaintMenuBar(hdc, a);
    PaintButtonBar(hdc, a);
    PaintTopic(hwnd, hdc, a);
    PaintScrollBar(hwnd, hdc, a);
}

}  // namespace platform::help
