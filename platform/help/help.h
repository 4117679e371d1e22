// The help engine: WinHelp and the help window.
//
// WinHelp(hwnd, file, HELP_CONTEXT, n) looks for the help file by its name (without regard to
// case) first in the Windows directory, then among the RCDATA resources of hwnd's module
// (named like the file, e.g. "CONTROL.HLP"). It opens the help window (one per context, a
// top-level captioned window above everything else, titled from the file) on topic n and
// returns TRUE; it returns FALSE, opening nothing, when the file or the topic is missing.
// HELP_QUIT closes the window (TRUE, also when none is open). The window shows the topic's
// title and its paragraphs word-wrapped; Up/Down scroll a line, PageUp/PageDown a page,
// Home/End to either end; Esc, Alt+F4 and the window menu's Close close it.
//
// Help file format (plain text, lines ending in LF or CRLF):
//   @title <window title>        optional, before the first topic
//   @@ <number> <topic title>    starts a topic; the number is the context number
//   <text lines>                 consecutive lines form one paragraph, joined with blanks
//   <empty line>                 ends a paragraph
// Lines before the first topic other than @title are ignored. A number may appear only once;
// a later topic with the same number is ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/wintypes.h"

namespace platform {

struct HelpTopic {
    std::string title;
    std::vector<std::string> paragraphs;
};

struct HelpFile {
    std::string title;
    std::map<uint32_t, HelpTopic> topics;
};

// Parses the text of a help file; nothing when it holds no topic at all.
std::optional<HelpFile> ParseHelpFile(std::string_view text);

// What tests look at: the help window, 0 when none is open; the topic it shows.
HWND HelpWindow();
uint32_t HelpWindowTopic();
int HelpWindowScroll();  // lines scrolled off the top

}  // namespace platform
