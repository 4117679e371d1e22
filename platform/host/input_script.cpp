// Parsing the headless input script into commands and input events.
#include "platform/host/input_script.h"

#include <cctype>
#include <charconv>

#include "platform/os/os.h"
#include "win16/wintypes.h"

namespace platform {

namespace {

// Turns the text of an input script into a list of commands, with key names and typed characters
// already resolved to input events. ReadInputScript loads the file and hands its text to
// ParseInputScript, which goes line by line: Words splits the line, its lower-cased first word
// picks the branch, and helpers check the arguments and append events. KeyEvents resolves a name
// with its prefixes and, like the type command, leaves the order of modifier events to PressKey.
// The first bad line ends the parse with no commands, and the error gains the line number and then
// the path on its way out.
struct KeyName {
    const char* name;
    uint16_t key;
};
// Named keys (letters and digits are their own codes).
const KeyName kKeyNames[] = {
    {"space", VK_SPACE},    {"enter", VK_RETURN},  {"esc", VK_ESCAPE}, {"tab", VK_TAB},
    {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"left", VK_LEFT},  {"right", VK_RIGHT},
    {"up", VK_UP},          {"down", VK_DOWN},     {"home", VK_HOME},  {"end", VK_END},
    {"f1", VK_F1},          {"f2", VK_F2},         {"f3", VK_F3},      {"f4", VK_F4},
    {"f5", VK_F5},          {"f6", VK_F6},         {"f7", VK_F7},      {"f8", VK_F8},
    {"f9", VK_F9},          {"f10", VK_F10},       {"f11", VK_F11},    {"f12", VK_F12},
};

// The keys behind the printable characters that "type" can press: character, key, shift.
struct TypedKey {
    char character;
    uint16_t key;
    bool shift;
};
// The shifted and unshifted characters of one key are separate rows with the same key code, as ';'
// and ':' are. The pairs follow the US keyboard, where shift+2 gives '@'. Letters and digits are
// absent because the type command handles them before it searches here.
const TypedKey kTypedKeys[] = {
    {' ', VK_SPACE, false}, {')', '0', true},   {'!', '1', true},  {'@', '2', true},
    {'#', '3', true},       {'$', '4', true},   {'%', '5', true},  {'^', '6', true},
    {'&', '7', true},       {'*', '8', true},   {'(', '9', true},  {';', 0xBA, false},
    {':', 0xBA, true},      {'=', 0xBB, false}, {'+', 0xBB, true}, {',', 0xBC, false},
    {'<', 0xBC, true},      {'-', 0xBD, false}, {'_', 0xBD, true}, {'.', 0xBE, false},
    {'>', 0xBE, true},      {'/', 0xBF, false}, {'?', 0xBF, true}, {'`', 0xC0, false},
    {'~', 0xC0, true},      {'[', 0xDB, false}, {'{', 0xDB, true}, {'\\', 0xDC, false},
    {'|', 0xDC, true},      {']', 0xDD, false}, {'}', 0xDD, true}, {'\'', 0xDE, false},
    {'"', 0xDE, true},
};

// The cast to uint8_t matters: tolower is undefined for a negative char, which a byte from 0x80 up
// can be.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(uint8_t(c)));
    return out;
}

// The words are views into the line, so they are valid only while the script's text is. Runs of
// white space count as one gap, and a blank line gives an empty list.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(uint8_t(line[at])))
            ++at;
        size_t end = at;
        while (end < line.size() && !std::isspace(uint8_t(line[end])))
            ++end;
        // After trailing white space both positions stand at the end of the line, and no empty
        // word may be added.
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The whole word must be a decimal number within low and high, both included: "12x" and "+5" fail,
// "-5" passes if low allows it. A number that parses but is out of range has already been written
// to *value, so callers must not use it after false.
bool Number(std::string_view text, int64_t low, int64_t high, int64_t* value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && *value >= low && *value <= high;
}

InputEvent KeyEvent(InputEvent::Kind kind, uint16_t key, bool shift, bool ctrl, bool alt) {
    InputEvent event;
    event.kind = kind;
    event.virtualKey = key;
    event.shift = shift;
    event.ctrl = ctrl;
    event.alt = alt;
    return event;
}

// A key with its modifier keys pressed around it, as a keyboard gives them.
void PressKey(uint16_t key, bool shift, bool ctrl, bool alt, bool press, bool release,
              std::vector<InputEvent>* out) {
    struct Modifier {
        bool on;
        uint16_t key;
    };
    const Modifier modifiers[] = {{shift, VK_SHIFT}, {ctrl, VK_CONTROL}, {alt, VK_MENU}};
    if (press) {
        // Each event carries the modifier state as it is after that event. For ctrl+shift+a the
        // downs are Shift (shift), Ctrl (shift, ctrl), then A with both.
        bool s = false, c = false, a = false;
        for (const Modifier& m : modifiers) {
            if (!m.on)
                continue;
            s = s || m.key == VK_SHIFT;
            c = c || m.key == VK_CONTROL;
            a = a || m.key == VK_MENU;
            out->push_back(KeyEvent(InputEvent::Kind::KeyDown, m.key, s, c, a));
        }
        out->push_back(KeyEvent(InputEvent::Kind::KeyDown, key, shift, ctrl, alt));
    }
    if (release) {
        out->push_back(KeyEvent(InputEvent::Kind::KeyUp, key, shift, ctrl, alt));
        bool s = shift, c = ctrl, a = alt;
        // Modifiers come up in the reverse order of their presses, after the key itself. For
        // ctrl+shift+a, Ctrl goes up with shift still set, then Shift goes up with nothing set.
        for (int i = 2; i >= 0; --i) {
            if (!modifiers[i].on)
                continue;
            s = s && modifiers[i].key != VK_SHIFT;
            c = c && modifiers[i].key != VK_CONTROL;
            a = a && modifiers[i].key != VK_MENU;
            out->push_back(KeyEvent(InputEvent::Kind::KeyUp, modifiers[i].key, s, c, a));
        }
    }
}

// Reads the optional button word of click, doubleclick, press and release. The result is the index
// in kButtons: 0 left, 1 right, 2 middle, and 0 when no word follows the verb. An unknown name or
// an extra word gives false and leaves *button alone.
bool Button(const std::vector<std::string_view>& words, int* button) {
    if (words.size() == 1) {
        *button = 0;
        return true;
    }
    if (words.size() != 2)
        return false;
    static const char* const kButtons[] = {"left", "right", "middle"};
    for (int i = 0; i < 3; ++i)
        if (Lower(words[1]) == kButtons[i]) {
            *button = i;
            return true;
        }
    return false;
}

void Click(int button, std::vector<InputEvent>* out) {
    InputEvent event;
    event.button = button;
    event.kind = InputEvent::Kind::ButtonDown;
    out->push_back(event);
    event.kind = InputEvent::Kind::ButtonUp;
    out->push_back(event);
}

}  // namespace

// Strips prefixes in any order until none matches, then looks up what is left. Case does not
// matter: "Ctrl+Shift+F1" ends as "f1" with both flags set. With press but no release the
// modifiers stay down too, until a matching release. A false result appends nothing to *out.
bool KeyEvents(std::string_view name, bool press, bool release, std::vector<InputEvent>* out) {
    std::string rest = Lower(name);
    bool shift = false, ctrl = false, alt = false;
    for (;;) {
        if (rest.rfind("shift+", 0) == 0) {
            shift = true;
            rest.erase(0, 6);
        } else if (rest.rfind("ctrl+", 0) == 0) {
            ctrl = true;
            rest.erase(0, 5);
        } else if (rest.rfind("alt+", 0) == 0) {
            alt = true;
            rest.erase(0, 4);
        } else {
            break;
        }
    }
    uint16_t key = 0;
    // A letter's key code is its upper-case character, so "a" gives 'A'; digits pass through
    // toupper unchanged.
    if (rest.size() == 1 &&
        ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= '0' && rest[0] <= '9')))
        key = uint16_t(std::toupper(uint8_t(rest[0])));
    for (const KeyName& row : kKeyNames)
        if (rest == row.name)
            key = row.key;
    // Zero means that nothing matched. This also catches a prefix with no key after it, such as
    // "shift+".
    if (key == 0)
        return false;
    PressKey(key, shift, ctrl, alt, press, release, out);
    return true;
}

std::optional<std::vector<ScriptCommand>> ParseInputScript(std::string_view text,
                                                           std::string* error) {
    std::vector<ScriptCommand> commands;
    int lineNumber = 0;
    size_t at = 0;
    // The test is <= so that a last line without a newline, or an empty text, goes through the
    // same path. When no newline is found, at becomes size + 1 and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::vector<std::string_view> words = Words(line);
        // Only a # that begins the first word makes a comment. Later in a line it is ordinary
        // text: "type #5" types it, and "key a #b" fails for having three words.
        if (words.empty() || words[0][0] == '#')
            continue;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        };
        ScriptCommand command;
        command.line = lineNumber;
        std::string verb = Lower(words[0]);
        if (verb == "ticks" || verb == "wait") {
            command.kind = verb == "ticks" ? ScriptCommand::Kind::Ticks : ScriptCommand::Kind::Wait;
            if (words.size() != 2 ||
                !Number(words[1], verb == "ticks" ? 1 : 0, 1000000000, &command.number))
                return fail(verb + " needs one number" + (verb == "ticks" ? " from 1" : ""));
        } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
            // The two comparisons choose the halves: key passes true for both press and release,
            // keydown only for press, keyup only for release.
            if (words.size() != 2 ||
                !KeyEvents(words[1], verb != "keyup", verb != "keydown", &command.events))
                return fail("unknown key in \"" + std::string(line) + "\"");
        } else if (verb == "type") {
            // The text is cut from the line itself, not rebuilt from the words, so spaces within
            // and after it are typed as they stand. For "  type  a b" the verb ends at 6, the text
            // starts at 8 and "a b" is typed. A bare "type" finds no start and gives a command
            // without events.
            size_t start = line.find_first_not_of(" \t", line.find(words[0]) + words[0].size());
            std::string_view typed = start == std::string_view::npos ? "" : line.substr(start);
            for (char c : typed) {
                uint8_t u = uint8_t(c);
                // The bound keeps bytes from 0x80 up out of this branch even if the locale counts
                // them as letters. An upper-case letter is pressed with shift around it.
                if (std::isalnum(u) && u < 0x80) {
                    bool upper = std::isupper(u);
                    PressKey(uint16_t(std::toupper(u)), upper, false, false, true, true,
                             &command.events);
                    continue;
                }
                bool found = false;
                for (const TypedKey& row : kTypedKeys) {
                    if (row.character == c) {
                        PressKey(row.key, row.shift, false, false, true, true, &command.events);
                        found = true;
                        break;
                    }
                }
                // A tab inside the text or a byte of a multi-byte character ends here. The text is
                // taken byte by byte, so a two-byte UTF-8 letter gives two Char events.
                if (!found) {
                    InputEvent event;  // no key makes it: the character alone
                    event.kind = InputEvent::Kind::Char;
                    event.character = u;
                    command.events.push_back(event);
                }
            }
        } else if (verb == "move" || verb == "moveto") {
            int64_t x, y;
            bool relative = verb == "move";
            // Only a relative move may go left or up, so only move accepts negative numbers.
            int64_t low = relative ? -100000 : 0;
            if (words.size() != 3 || !Number(words[1], low, 100000, &x) ||
                !Number(words[2], low, 100000, &y))
                return fail(verb + " needs two numbers");
            command.kind = relative ? ScriptCommand::Kind::Move : ScriptCommand::Kind::MoveTo;
            command.x = int(x);
            command.y = int(y);
        } else if (verb == "click" || verb == "doubleclick") {
            int button;
            if (!Button(words, &button))
                return fail("the button is left, right or middle");
            Click(button, &command.events);
            if (verb == "doubleclick")
                Click(button, &command.events);
        } else if (verb == "press" || verb == "release") {
            int button;
            if (!Button(words, &button))
                return fail("the button is left, right or middle");
            InputEvent event;
            event.button = button;
            event.kind =
                verb == "press" ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
            command.events.push_back(event);
        } else if (verb == "drag") {
            // A press where the cursor is, a move to X, Y with the button held, and the release.
            int64_t x, y;
            if (words.size() != 3 || !Number(words[1], 0, 100000, &x) ||
                !Number(words[2], 0, 100000, &y))
                return fail("drag needs two numbers");
            InputEvent event;
            event.kind = InputEvent::Kind::ButtonDown;
            command.events.push_back(event);
            // One drag line becomes three commands with the same line number: button down, MoveTo,
            // button up. This push copies the command, so its event can be turned into the release
            // below without changing the press already stored.
            commands.push_back(command);
            ScriptCommand move;
            move.line = lineNumber;
            move.kind = ScriptCommand::Kind::MoveTo;
            move.x = int(x);
            move.y = int(y);
            commands.push_back(move);
            command.events.front().kind = InputEvent::Kind::ButtonUp;
        } else if (verb == "shot") {
            if (words.size() != 2)
                return fail("shot needs one file name");
            command.kind = ScriptCommand::Kind::Shot;
            // The name is copied because the words point into the text, which ReadInputScript
            // drops on return. Its case is kept, unlike the verb's, and it cannot hold a space.
            command.file = std::string(words[1]);
        } else {
            return fail("unknown command \"" + std::string(words[0]) + "\"");
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

std::optional<std::vector<ScriptCommand>> ReadInputScript(const std::string& path,
                                                          std::string* error) {
    constexpr size_t kMostScriptBytes = 1024 * 1024;
    std::string text, why;
    switch (os::ReadRegularFile(path, kMostScriptBytes, &text, &why)) {
        case os::ReadResult::Missing:
            *error = "cannot read the input script " + path + ": there is no such file";
            return std::nullopt;
        case os::ReadResult::Refused:
            *error = "cannot read the input script " + path + ": " + why;
            return std::nullopt;
        case os::ReadResult::Read:
            break;
    }
    // A text of exactly 1048576 bytes is still accepted.
    if (text.size() > kMostScriptBytes) {
        *error = "the input script " + path + " is longer than 1 MB";
        return std::nullopt;
    }
    std::optional<std::vector<ScriptCommand>> commands = ParseInputScript(text, error);
    if (!commands)
        *error = path + ": " + *error;
    return commands;
}

}  // namespace platform
