// Inside the help window: its state, the measures its parts share, and what each of its files
// gives the others. help.cpp opens files and the window, help_topics.cpp moves between topics,
// help_layout.cpp lays out the client area and the topic, help_menus.cpp runs the menu bar and
// the topic lists, help_paint.cpp paints, help_input.cpp is the window procedure with the keys
// and the mouse, and help_test_hooks.cpp answers what tests ask (help.h). All of it works on the
// current context's one help window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/formats/help_file.h"
#include "platform/help/help.h"
#include "win16/wintypes.h"

namespace platform::help {

constexpr int kPad = 8;
constexpr int kScrollWidth = 17;
constexpr int kButtonHeight = 22, kButtonGap = 4, kButtonBar = kButtonHeight + 2 * 4;

struct MenuBarItem {
    const char* text;
};
inline constexpr MenuBarItem kMenuBar[] = {{"&File"}, {"&Edit"}, {"Book&mark"}, {"&Help"}};
inline constexpr const char* kButtonTexts[] = {"&Contents", "&Search", "&Back", "His&tory"};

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
    int selectedJump = -1;          // Tab's choice, -1 for none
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
HelpState& State();

// Opening and closing (help.cpp). Close destroys the window and gives the activation back to
// the window that had it before help opened.
void Close();

// Moving between topics (help_topics.cpp). Show shows a topic (a beep for a missing one),
// remembering the one shown for Back when asked; hwnd 0 before the window exists.
bool Enabled(HelpButton button);
void Show(HWND hwnd, uint32_t number, bool remember);
std::string TitleOf(uint32_t number);
void Press(HWND hwnd, HelpButton button);

// The client area and the topic's layout (help_layout.cpp).
struct Areas {
    int width = 0, height = 0;
    int menuBottom = 0;  // the menu bar and the line under it
    int textTop = 0;     // below the button bar and its line
    Rect text, scroll;
};
int MenuBarHeight();
int LineHeight();
Areas AreasOf(HWND hwnd);
// A menu-bar item's and a button's rectangle in client coordinates, measured in hdc's font.
Rect MenuItemRect(HDC hdc, int item);
Rect ButtonRectOf(HDC hdc, int button);
// The topic laid out for the text area's present width, laid out again only when that or the
// topic changed.
const Layout& CurrentLayout(HWND hwnd);
int PageLines(HWND hwnd);
int MostScroll(HWND hwnd);
void ScrollTo(HWND hwnd, int line);
// The scroll bar's parts in client coordinates: up arrow (0), down arrow (1), thumb (2).
Rect ScrollPart(HWND hwnd, int part);

// Menus (help_menus.cpp). ChooseTopic lists topics in a drop-down under a button and shows the
// one chosen; RunMenuBar opens the menu bar's menu `item` (-1: the window menu).
void ChooseTopic(HWND hwnd, const std::vector<uint32_t>& topics, const Rect& under);
void RunMenuBar(HWND hwnd, int item, bool byKeyboard);

// Painting the client area (help_paint.cpp).
void Paint(HWND hwnd, HDC hdc);

// The window procedure (help_input.cpp).
LRESULT HelpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::help
