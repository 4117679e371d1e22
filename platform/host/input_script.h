// The headless input script: one command a line, # starts a comment.
//
//   ticks N          wait for N more timer ticks of the first top-level window
//   wait MS          wait MS milliseconds of virtual time
//   key NAME         press and release a key; keydown NAME, keyup NAME do half of it
//                    NAME: a-z, 0-9, space, enter, esc, tab, backspace, delete, left, right,
//                    up, down, home, end, f1..f12, after any of the prefixes shift+ ctrl+ alt+
//   type TEXT        the rest of the line, character by character, as key presses
//   move DX DY       move the mouse by DX, DY;  moveto X Y  move it to X, Y
//   click [B]        press and release a button (left, right or middle; left when none)
//   doubleclick [B]  two clicks
//   press [B], release [B]  half of a click each: what comes between happens with it held
//   drag X Y         press the left button, move the mouse to X, Y and release it there
//   shot FILE        write the screen as PNG once the program has handled what came before
//
// Contract: ParseInputScript reads the whole text before anything runs; a bad line gives nothing
// and "line N: what" in *error. ReadInputScript takes the script from a file: a regular file of
// at most 1 MB (so that a FIFO cannot hang the start, nor a device fill the memory); anything
// else gives nothing and the reason in *error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/backend.h"

namespace platform {

struct ScriptCommand {
    enum class Kind { Ticks, Wait, Input, Move, MoveTo, Shot };
    Kind kind = Kind::Input;
    int line = 0;
    int64_t number = 0;              // Ticks, Wait
    int x = 0, y = 0;                // Move, MoveTo
    std::vector<InputEvent> events;  // Input; mouse button events take the cursor when run
    std::string file;                // Shot
};

std::optional<std::vector<ScriptCommand>> ParseInputScript(std::string_view text,
                                                           std::string* error);
std::optional<std::vector<ScriptCommand>> ReadInputScript(const std::string& path,
                                                          std::string* error);
// The key events of a key name with its prefixes ("shift+f1"); false for an unknown name.
bool KeyEvents(std::string_view name, bool press, bool release, std::vector<InputEvent>* out);

}  // namespace platform
