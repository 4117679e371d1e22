// The Windows 3.1 drawing of frames, captions, buttons, check boxes and text.
#include "platform/user/look.h"

#include <vector>

namespace platform {

// Right and bottom are exclusive, and an empty or inverted rectangle draws nothing, so the other
// drawing functions can pass strips that collapse at small sizes. The brush lives only for this
// one call.
void FillSolid(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
    if (right <= left || bottom <= top)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    RECT rect{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

// Four one-pixel strips lie inside the rectangle. As right and bottom are exclusive, the far
// strips start at bottom - 1 and right - 1.
void FrameSolid(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
    FillSolid(hdc, left, top, right, top + 1, colour);
    FillSolid(hdc, left, bottom - 1, right, bottom, colour);
    FillSolid(hdc, left, top, left + 1, bottom, colour);
    FillSolid(hdc, right - 1, top, right, bottom, colour);
}

// The extent packs the width in the low word and the height in the high word. The result depends
// on the font selected into hdc at the time of the call.
int TextWidth(HDC hdc, const std::string& text) {
    if (text.empty())
        return 0;
    return LOWORD(GetTextExtent(hdc, text.data(), int16_t(text.size())));
}

int TextHeight(HDC hdc) {
    return HIWORD(GetTextExtent(hdc, "X", 1));
}

// The order of the fills makes the bevel: face first, then a one-pixel highlight at top and left,
// then a two-pixel shadow at bottom and right that covers the highlight where they meet.
void DrawCaptionButton(HDC dc, int left, int top, int right, int bottom, Arrow arrow) {
    using namespace look;
    FillSolid(dc, left, top, right, bottom, kButtonFace);
    FillSolid(dc, left, top, right - 1, top + 1, kButtonHighlight);
    FillSolid(dc, left, top, left + 1, bottom - 1, kButtonHighlight);
    FillSolid(dc, left, bottom - 2, right, bottom, kButtonShadow);
    FillSolid(dc, right - 2, top, right, bottom, kButtonShadow);
    // The centre is taken between the first and last pixel, hence the - 1: left 0 and right 18
    // give cx 8.
    const int cx = (left + right - 1) / 2, cy = (top + bottom - 1) / 2;
    // Direction 1 grows downwards from the apex, so the arrow points up; -1 grows upwards and
    // points down. Row 0 is one pixel wide and row 3 is seven, from cx - 3 to cx + 3.
    auto triangle = [&](int apexY, int direction) {
        // Four rows, one pixel wider on each side per row away from the apex.
        for (int row = 0; row < 4; ++row) {
            int y = apexY + direction * row;
            FillSolid(dc, cx - row, y, cx + row + 1, y + 1, kWindowText);
        }
    };
    switch (arrow) {
        case Arrow::Up:
            // Both single arrows fill the same four rows, cy - 2 to cy + 1. The double arrow uses
            // cy - 5 to cy - 2 and cy + 1 to cy + 4, which leaves two clear rows between its
            // halves.
            triangle(cy - 2, 1);
            break;
        case Arrow::Down:
            triangle(cy + 1, -1);
            break;
        case Arrow::UpDown:
            triangle(cy - 5, 1);
            triangle(cy + 4, -1);
            break;
        case Arrow::None:
            break;
    }
}

// Works from the outside in, later fills covering earlier ones: border, caption band, menu box,
// buttons, then the title in the space left over. The area below the caption's rule is not
// painted.
void DrawCaptionedFrame(HDC dc, int width, int height, const std::string& title,
                        Activation activation, Caption caption, bool systemMenu,
                        const FrameExtras& extras) {
    using namespace look;
    const bool active = activation == Activation::Active;
    // A sizing border has the same colour whether the window is active or not; there only the
    // caption shows the state.
    const COLORREF band = extras.sizing ? kActiveBorder
                          : active      ? kActiveCaption
                                        : kInactiveCaption;
    FrameSolid(dc, 0, 0, width, height, kWindowFrame);
    // Nested one-pixel rectangles build up the band. The innermost one is covered again by the
    // frame-coloured line drawn next, so that line has to come after the loop.
    for (int i = 1; i < kFrame; ++i)
        FrameSolid(dc, i, i, width - i, height - i, band);
    // The inner edge of the frame, between the band and the client area and caption.
    FrameSolid(dc, kFrame - 1, kFrame - 1, width - kFrame + 1, height - kFrame + 1, kWindowFrame);
    if (extras.sizing) {
        // The notches across the band, a caption's height from each corner.
        const int corner = kCaption + kFrame;
        // The extra - 1 makes the two notches mirror each other: with corner 20 and width 100 they
        // fall on columns 20 and 79, with 20 pixels outside both.
        for (int x : {corner, width - corner - 1}) {
            FillSolid(dc, x, 0, x + 1, kFrame, kWindowFrame);
            FillSolid(dc, x, height - kFrame, x + 1, height, kWindowFrame);
        }
        for (int y : {corner, height - corner - 1}) {
            FillSolid(dc, 0, y, kFrame, y + 1, kWindowFrame);
            FillSolid(dc, width - kFrame, y, width, y + 1, kWindowFrame);
        }
    }

    // Without a caption the system menu, the maximize and minimize boxes and the title are skipped
    // too, whatever the arguments say.
    if (caption == Caption::None)
        return;
    const int capLeft = kFrame, capTop = kFrame, capRight = width - kFrame;
    const int capBottom = kFrame + kCaption;
    FillSolid(dc, capLeft, capTop, capRight, capBottom, active ? kActiveCaption : kInactiveCaption);
    FillSolid(dc, capLeft, capBottom, capRight, capBottom + 1, kWindowFrame);
    // These light edges go on before the menu box and the buttons, which paint over them where
    // they overlap.
    if (caption == Caption::ModalBar) {
        FillSolid(dc, capLeft, capTop, capRight, capTop + 1, kWindow);
        FillSolid(dc, capLeft, capTop, capLeft + 1, capBottom, kWindow);
        FillSolid(dc, capRight - 1, capTop, capRight, capBottom, kWindow);
    }

    int titleLeft = capLeft;
    if (systemMenu) {
        // The window-menu box: a grey cell with a bar that has a dark shadow, then a black rule.
        const int box = kCaption;
        FillSolid(dc, capLeft, capTop, capLeft + box, capBottom, kButtonFace);
        // The bar is three rows high about the middle of the box. Its shadow is the same bar moved
        // one pixel right and down, so only an L at the bottom and right shows.
        const int barTop = capTop + box / 2 - 1;
        FillSolid(dc, capLeft + 3, barTop, capLeft + box - 3, barTop + 3, kButtonHighlight);
        FillSolid(dc, capLeft + 4, barTop + 3, capLeft + box - 2, barTop + 4, kWindowFrame);
        FillSolid(dc, capLeft + box - 3, barTop + 1, capLeft + box - 2, barTop + 4, kWindowFrame);
        FillSolid(dc, capLeft + box, capTop, capLeft + box + 1, capBottom, kWindowFrame);
        titleLeft = capLeft + box + 1;
    }
    int titleRight = capRight;
    // The maximize box comes first because it takes the right end. A box uses kCaption pixels plus
    // one for the rule on its left, and titleRight moves by that sum, so a minimize box without a
    // maximize box lands at the right end itself.
    if (extras.maximizeBox) {
        DrawCaptionButton(dc, titleRight - kCaption, capTop, titleRight, capBottom,
                          extras.maximized ? Arrow::UpDown : Arrow::Up);
        FillSolid(dc, titleRight - kCaption - 1, capTop, titleRight - kCaption, capBottom,
                  kWindowFrame);
        titleRight -= kCaption + 1;
    }
    if (extras.minimizeBox) {
        DrawCaptionButton(dc, titleRight - kCaption, capTop, titleRight, capBottom, Arrow::Down);
        FillSolid(dc, titleRight - kCaption - 1, capTop, titleRight - kCaption, capBottom,
                  kWindowFrame);
        titleRight -= kCaption + 1;
    }
    if (!title.empty()) {
        // The background mode and the text colour set here stay on the dc after the return.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, active ? kCaptionText : kInactiveCaptionText);
        int w = TextWidth(dc, title);
        int h = TextHeight(dc);
        // A title wider than its space gives a negative offset and is held two pixels from the
        // left, so that its beginning shows. With titleLeft 20, titleRight 100 and w 90, x comes
        // to 15 and is raised to 22.
        int x = titleLeft + (titleRight - titleLeft - w) / 2;
        if (x < titleLeft + 2)
            x = titleLeft + 2;
        TextOut(dc, int16_t(x), int16_t(capTop + (kCaption - h) / 2), title.data(),
                int16_t(title.size()));
    }
}

void DrawPushButtonFace(HDC dc, int w, int h, ButtonKind kind, ButtonPress press) {
    DrawPushButtonFaceAt(dc, 0, 0, w, h, kind, press);
}

void DrawPushButtonFaceAt(HDC dc, int x, int y, int w, int h, ButtonKind kind, ButtonPress press) {
    using namespace look;
    FillSolid(dc, x, y, x + w, y + h, kButtonFace);
    FrameSolid(dc, x, y, x + w, y + h, kWindowFrame);
    // Rounded corners: the four corner pixels take the window colour.
    SetPixel(dc, int16_t(x), int16_t(y), kWindow);
    SetPixel(dc, int16_t(x + w - 1), int16_t(y), kWindow);
    SetPixel(dc, int16_t(x), int16_t(y + h - 1), kWindow);
    SetPixel(dc, int16_t(x + w - 1), int16_t(y + h - 1), kWindow);
    // Counts the dark frame lines around the button. A default button has a second one, so its
    // bevel starts one pixel further in.
    int in = 1;
    if (kind == ButtonKind::Default) {
        FrameSolid(dc, x + 1, y + 1, x + w - 1, y + h - 1, kWindowFrame);
        in = 2;
    }
    const int l = x + in, t = y + in, r = x + w - in, b = y + h - in;
    // A pressed button gets a single shadow line at top and left and no lower edge; the return
    // keeps the raised bevel off it.
    if (press == ButtonPress::Down) {
        FillSolid(dc, l, t, r, t + 1, kButtonShadow);
        FillSolid(dc, l, t, l + 1, b, kButtonShadow);
        return;
    }
    // The second pass is shortened by i so that its highlight does not overwrite the shadow of the
    // first. Within a pass the shadow comes last and takes the shared corner pixels, which gives
    // the slanted joints.
    for (int i = 0; i < 2; ++i) {
        FillSolid(dc, l, t + i, r - i, t + i + 1, kButtonHighlight);  // top
        FillSolid(dc, l + i, t, l + i + 1, b - i, kButtonHighlight);  // left
        FillSolid(dc, l + i, b - 1 - i, r, b - i, kButtonShadow);     // bottom
        FillSolid(dc, r - 1 - i, t + i, r - i, b, kButtonShadow);     // right
    }
}

// Inverting is its own undo: a second call with the same rectangle brings the old pixels back,
// provided nothing was drawn there in between.
void DrawFocusRect(HDC dc, int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    auto invert = [dc](int x, int y) {
        COLORREF c = GetPixel(dc, int16_t(x), int16_t(y));
        // GetPixel gives CLR_INVALID for a point outside the clipping region, which has no colour
        // to invert.
        if (c != CLR_INVALID)
            SetPixel(dc, int16_t(x), int16_t(y), c ^ 0x00FFFFFF);
    };
    // Every other pixel along the edge, counted around the rectangle so the corners stay even.
    for (int x = left; x < right; x += 2) {
        invert(x, top);
        // In a rectangle one row high the top and bottom edges are the same pixels; inverting them
        // twice would make them vanish. The check on right - 1 below does the same for one column.
        if (bottom - 1 != top)
            invert(x, bottom - 1);
    }
    // The corner rows belong to the loop above, so this one starts two below the top and stops
    // short of bottom - 1.
    for (int y = top + 2; y < bottom - 1; y += 2) {
        invert(left, y);
        if (right - 1 != left)
            invert(right - 1, y);
    }
}

void DrawCheckSquare(HDC dc, int x, int y, bool checked) {
    using namespace look;
    const int s = kCheckBox;
    FillSolid(dc, x, y, x + s, y + s, kWindow);
    FrameSolid(dc, x, y, x + s, y + s, kWindowFrame);
    if (!checked)
        return;
    // Starting at 2 leaves one clear pixel between the cross and the frame. For a side of 13, i
    // runs from 2 to 10 while the other diagonal runs from column 10 back to 2.
    for (int i = 2; i < s - 2; ++i) {
        SetPixel(dc, int16_t(x + i), int16_t(y + i), kWindowText);
        SetPixel(dc, int16_t(x + s - 1 - i), int16_t(y + i), kWindowText);
    }
}

// Drops the marker and keeps the character after it; a doubled marker gives one plain '&', and a
// lone one at the end of the text stays. Only the first mnemonic is recorded, as an index into the
// stripped text: "Save &As && E&xit" becomes "Save As & Exit" with underline 5.
MnemonicText StripMnemonic(const std::string& text) {
    MnemonicText out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && out.underline < 0)
                out.underline = int(out.text.size());
        }
        out.text.push_back(text[i]);
    }
    return out;
}

// Gives 0 when the text has no mnemonic. Only a to z are raised to capitals; other characters come
// back as they are.
char MnemonicLetter(const std::string& text) {
    MnemonicText m = StripMnemonic(text);
    if (m.underline < 0)
        return 0;
    char c = m.text[size_t(m.underline)];
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    return c;
}

// Returns the width without the markers, and the text may be empty. With prefixes off, '&' is
// drawn like any other character.
int DrawMnemonicLine(HDC dc, int x, int y, const std::string& text, Prefix prefix) {
    MnemonicText m = prefix == Prefix::Mnemonics ? StripMnemonic(text) : MnemonicText{text, -1};
    if (!m.text.empty())
        TextOut(dc, int16_t(x), int16_t(y), m.text.data(), int16_t(m.text.size()));
    if (m.underline >= 0) {
        int ux = x + TextWidth(dc, m.text.substr(0, size_t(m.underline)));
        int uw = TextWidth(dc, m.text.substr(size_t(m.underline), 1));
        // Just under the baseline: the cell's height less its descent (about a fifth).
        int h = TextHeight(dc);
        // The division rounds the descent up: a height of 16 gives (16 + 4) / 5 = 4, so the line
        // lies at y + 12.
        int uy = y + h - (h + 4) / 5;
        // The underline takes the text colour: read it back by setting and restoring.
        COLORREF colour = SetTextColor(dc, 0);
        SetTextColor(dc, colour);
        FillSolid(dc, ux, uy, ux + uw, uy + 1, colour);
    }
    return TextWidth(dc, m.text);
}

namespace {

struct Line {
    std::string text;  // with its mnemonic markers when prefix is on
};

// The width of a piece of text as drawn (markers removed).
int DrawnWidth(HDC dc, const std::string& text, Prefix prefix) {
    return TextWidth(dc, prefix == Prefix::Mnemonics ? StripMnemonic(text).text : text);
}

// Splits at line feeds, dropping a carriage return before them, then fills lines word by word.
// Markers stay in the result because drawing needs them, while widths are measured without them.
std::vector<Line> WrapLines(HDC dc, int width, const std::string& text, Prefix prefix) {
    std::vector<Line> lines;
    size_t start = 0;
    // The equality matters: after a final line feed start equals the size, and one more pass adds
    // the empty last line. Empty text likewise gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string para =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!para.empty() && para.back() == '\r')
            para.pop_back();
        // Break the paragraph between words.
        std::string current;
        size_t i = 0;
        // An empty current cannot stand for "no word yet", since a leading blank makes the first
        // word empty. With the flag, " b" is joined as "" + " " + "b" and keeps its blank.
        bool any = false;
        while (i < para.size()) {
            size_t wordEnd = para.find(' ', i);
            if (wordEnd == std::string::npos)
                wordEnd = para.size();
            std::string word = para.substr(i, wordEnd - i);
            std::string candidate = !any ? word : current + " " + word;
            if (!any || DrawnWidth(dc, candidate, prefix) <= width) {
                current = candidate;
                any = true;
            } else {
                lines.push_back({current});
                current = word;
            }
            // A single word wider than the line is cut where it stops fitting.
            while (current.size() > 1 && DrawnWidth(dc, current, prefix) > width) {
                size_t fit = current.size() - 1;
                while (fit > 1 && DrawnWidth(dc, current.substr(0, fit), prefix) > width)
                    --fit;
                lines.push_back({current.substr(0, fit)});
                current = current.substr(fit);
            }
            i = wordEnd;
            // Blanks between words are eaten at a break; runs of blanks are kept inside a line.
            while (i < para.size() && para[i] == ' ') {
                // The first blank of a run is left out because joining the next word adds it. For
                // "a   b" two blanks are appended here and the third comes from the join.
                ++i;
                if (i < para.size() && para[i] == ' ')
                    current += " ";
            }
        }
        // Also reached with an empty paragraph, so a blank line in the text takes up its height.
        lines.push_back({current});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Uses the same wrapping as DrawWrappedText, so the height agrees with what that returns for an
// equal width, font and prefix. Either result pointer may be null.
void MeasureWrappedText(HDC dc, int width, const std::string& text, Prefix prefix, int* height,
                        int* widest) {
    std::vector<Line> lines = WrapLines(dc, width, text, prefix);
    int w = 0;
    for (const Line& line : lines) {
        int lw = DrawnWidth(dc, line.text, prefix);
        if (lw > w)
            w = lw;
    }
    if (height)
        *height = int(lines.size()) * TextHeight(dc);
    if (widest)
        *widest = w;
}

// Returns the height of all the lines, drawn or not. A line is drawn if it starts above bottom,
// even if it reaches past it: with line height 16, top 0 and bottom 40, four lines draw at 0, 16
// and 32 and the result is 64.
int DrawWrappedText(HDC dc, int left, int top, int right, int bottom, const std::string& text,
                    TextAlign align, Prefix prefix) {
    std::vector<Line> lines = WrapLines(dc, right - left, text, prefix);
    const int h = TextHeight(dc);
    int y = top;
    for (const Line& line : lines) {
        if (y < bottom) {
            int w = DrawnWidth(dc, line.text, prefix);
            int x = left;
            if (align == TextAlign::Center)
                x = left + (right - left - w) / 2;
            else if (align == TextAlign::Right)
                x = right - w;
            DrawMnemonicLine(dc, x, y, line.text, prefix);
        }
        y += h;
    }
    return int(lines.size()) * h;
}

}  // namespace platform
