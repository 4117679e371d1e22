// The Windows 3.1 look: the default colour scheme and the drawing of frames, captions, bevels,
// focus rectangles, check boxes and wrapped text. Called by the window manager for frames,
// menus and icons, and by the dialog manager, the controls, the message box and the help window
// while they paint; everything is drawn through the GDI calls of win16/gdi.h into the device
// context it is given, so clipping and the framebuffer stay the window manager's business.
// Nothing here keeps state.
#pragma once

#include <string>

#include "win16/gdi.h"
#include "platform/user/window.h"
#include "win16/wintypes.h"

namespace platform {

// Windows 3.1's "Windows Default" scheme on VGA, as COLORREF (0x00BBGGRR).
namespace look {
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kWindowText = RGB(0, 0, 0);
constexpr COLORREF kWindowFrame = RGB(0, 0, 0);
constexpr COLORREF kButtonFace = RGB(192, 192, 192);
constexpr COLORREF kButtonShadow = RGB(128, 128, 128);
constexpr COLORREF kButtonHighlight = RGB(255, 255, 255);
constexpr COLORREF kButtonText = RGB(0, 0, 0);
// Disabled text: the VGA scheme's grey text equals the button face, which would make disabled
// labels vanish, so the darker NT-era grey is used for greyed text everywhere.
constexpr COLORREF kGrayText = RGB(128, 128, 128);
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);
constexpr COLORREF kInactiveCaption = RGB(255, 255, 255);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kInactiveCaptionText = RGB(0, 0, 0);
constexpr COLORREF kHighlight = RGB(0, 0, 128);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kActiveBorder = RGB(192, 192, 192);

constexpr int kFrame = frame::kDialogFrame;
constexpr int kCaption = frame::kCaption;
constexpr int kCheckBox = 13;    // check box square
constexpr int kCheckBoxGap = 4;  // from the box to its text
}  // namespace look

enum class Activation { Inactive, Active };

// Fills a rectangle with a solid colour (right and bottom excluded).
void FillSolid(HDC hdc, int left, int top, int right, int bottom, COLORREF colour);
// A 1-pixel outline on the inside of the rectangle.
void FrameSolid(HDC hdc, int left, int top, int right, int bottom, COLORREF colour);

// The non-client area of a captioned window of width x height pixels (window coordinates):
// the 4-pixel frame (modal frame band coloured by activation), the caption bar with the
// window-menu box and the centred title, and the black line under the caption.
// Without a caption only the frame is drawn; a modal frame's caption has a white inner edge
// along its top and sides.
enum class Caption { None, Bar, ModalBar };
// What an overlapped window's frame adds: a sizing border (a grey band with notches that mark
// the corners) and the minimise and maximise boxes at the caption's right (where PartsOf in
// platform/user/window.h puts them); a maximised window's maximise box shows the restore arrows.
struct FrameExtras {
    bool sizing = false;
    bool minimizeBox = false, maximizeBox = false;
    bool maximized = false;
};
void DrawCaptionedFrame(HDC windowDc, int width, int height, const std::string& title,
                        Activation activation, Caption caption, bool systemMenu,
                        const FrameExtras& extras = {});
// A caption button (or a scroll bar's arrow or thumb): a raised grey face with a black arrow
// (up, down, both or none).
enum class Arrow { Up, Down, UpDown, None };
void DrawCaptionButton(HDC hdc, int left, int top, int right, int bottom, Arrow arrow);

// A push button's face in a width x height client area.
enum class ButtonKind { Normal, Default };
enum class ButtonPress { Up, Down };
void DrawPushButtonFace(HDC hdc, int width, int height, ButtonKind kind, ButtonPress press);
// The same with its top-left corner at (x, y).
void DrawPushButtonFaceAt(HDC hdc, int x, int y, int width, int height, ButtonKind kind,
                          ButtonPress press);

// The dotted focus rectangle (every other pixel inverted), right and bottom excluded.
void DrawFocusRect(HDC hdc, int left, int top, int right, int bottom);

// A check box square at (x, y): black frame, white inside, an X when checked.
void DrawCheckSquare(HDC hdc, int x, int y, bool checked);

// Text with '&' mnemonics: the text without the markers and the index of the underlined
// character (-1 when none). "&&" stands for one '&'.
struct MnemonicText {
    std::string text;
    int underline = -1;
};
MnemonicText StripMnemonic(const std::string& text);
// The mnemonic letter of a control text, upper-cased, or 0 when it has none.
char MnemonicLetter(const std::string& text);

// Word-wrapped text inside a rectangle, in the font and colours selected into hdc (the
// background is not painted). Lines break at "\n" and, between words, where the next word
// would pass the right edge; a word longer than the width is broken inside. Lines below the
// rectangle are not drawn. Returns the height that all the lines need.
enum class TextAlign { Left, Center, Right };
enum class Prefix { Mnemonics, Plain };
int DrawWrappedText(HDC hdc, int left, int top, int right, int bottom, const std::string& text,
                    TextAlign align, Prefix prefix);
// The height and widest line of the wrapped text, without drawing.
void MeasureWrappedText(HDC hdc, int width, const std::string& text, Prefix prefix, int* height,
                        int* widest);
// One line with its mnemonic underlined; returns the drawn width.
int DrawMnemonicLine(HDC hdc, int x, int y, const std::string& text, Prefix prefix);
int TextWidth(HDC hdc, const std::string& text);
int TextHeight(HDC hdc);

}  // namespace platform
