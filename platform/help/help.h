// The help engine: WinHelp and the help window.
//
// WinHelp(hwnd, file, HELP_CONTEXT, n) looks for the help file by its name (without regard to
// case) first in the Windows directory, then among the RCDATA resources of hwnd's module
// (named like the file, e.g. "CONTROL.HLP"). It opens the help window on topic n and returns
// TRUE; it returns FALSE, opening nothing, when the file or the topic is missing. HELP_QUIT
// closes the window (TRUE, also when none is open).
//
// The help window is an overlapped window of its own, as the help engine's window was: not
// topmost and owned by no one, so the dialog that asked for help stays usable beside it; with
// a sizing border, minimise and maximise boxes and a window menu. Under the caption:
// - a menu bar: File (Exit), Edit (Copy, greyed: there is no clipboard to copy to), Bookmark
//   (Define adds the topic shown; each bookmark follows as an item that shows it again), Help
//   (About Help). Alt and the underlined letter, or a click, open a menu (Alt alone or F10 the
//   first); Left and Right go on to the next menu, the window menu included.
// - a button bar: Contents (the contents topic), Search (a list of every topic's title, in
//   alphabetical order), Back (the topic before, through every jump taken), History (the
//   topics seen, latest first). A button that has nothing to do is greyed: Contents on the
//   contents topic, Back with nothing to go back to, History before a second topic was seen.
//   A click or the button's underlined letter presses it.
// - the topic: its title in bold, its paragraphs word-wrapped, jumps in green and underlined;
//   a click on a jump shows its topic. Tab and Shift+Tab select the next or previous jump,
//   Enter follows it. Up/Down scroll a line, PageUp/PageDown a page, Home/End to either end,
//   and so does the vertical scroll bar (arrows: a line; the shaft: a page; the thumb: dragged).
// Esc does not close the window; File Exit, Alt+F4 and the window menu's Close do.
//
// The topic is laid out once for each width (in time linear in its text) and drawn from that
// layout, so a large file opens and scrolls at once.
//
// The help file's format and reader are in platform/formats/help_file.h.
#pragma once

#include <cstdint>

#include "win16/wintypes.h"

namespace platform {

// What tests look at: the help window, 0 when none is open; the topic it shows; how far it is
// scrolled (lines off the top) and how many lines the topic has at the present width.
HWND HelpWindow();
uint32_t HelpWindowTopic();
int HelpWindowScroll();
int HelpWindowLines();
// The buttons of the button bar, and whether one may be pressed now.
enum class HelpButton { Contents, Search, Back, History };
bool HelpButtonEnabled(HelpButton button);
// The screen rectangle of a button, of a menu-bar item (0 File ... 3 Help), of the n-th jump of
// the topic as it is laid out (its first piece; false when not on the screen), of the scroll
// bar's up arrow, down arrow and thumb (0, 1, 2).
bool HelpButtonRect(HelpButton button, RECT* rect);
bool HelpMenuRect(int item, RECT* rect);
bool HelpJumpRect(int jump, RECT* rect);
bool HelpScrollRect(int part, RECT* rect);

}  // namespace platform
