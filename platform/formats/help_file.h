// The help file: its text format, and the reader that WinHelp's window shows topics from. A
// pure reader of text, in linear time; anything is accepted and what cannot be read is left
// out.
//
// Help file format (plain text, lines ending in LF or CRLF):
//   @title <window title>        optional, before the first topic
//   @contents <number>           optional, before the first topic: the contents topic
//                                (without it, the first topic of the file)
//   @@ <number> <topic title>    starts a topic; the number is the context number
//   <text lines>                 consecutive lines form one paragraph, joined with blanks
//   <empty line>                 ends a paragraph
// In a paragraph, {text|number} is a jump: the text shown, the topic it leads to; "{{" and "}}"
// stand for the braces themselves, and a brace that starts no jump is shown as it is.
// Lines before the first topic other than @title and @contents are ignored. A number may
// appear only once; a later topic with the same number is ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HelpTopic {
    std::string title;
    std::vector<std::string> paragraphs;  // as written, jumps included
};

struct HelpFile {
    std::string title;
    std::map<uint32_t, HelpTopic> topics;
    std::vector<uint32_t> order;  // the topics' numbers in the order of the file
    uint32_t contents = 0;        // the contents topic
};

// Parses the text of a help file; nothing when it holds no topic at all.
std::optional<HelpFile> ParseHelpFile(std::string_view text);

// A paragraph's pieces: plain text (jump -1) and jumps (the topic number).
struct HelpRun {
    std::string text;
    int64_t jump = -1;
};
std::vector<HelpRun> ParseHelpRuns(std::string_view paragraph);

}  // namespace platform
