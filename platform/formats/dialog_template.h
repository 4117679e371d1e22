// The 16-bit dialog template (DLGTEMPLATE) as the resource compiler stores it, and its parsed
// form. Called by the dialog manager (DialogBox) and by tests; the parser checks every size and
// never reads past the data it is given.
//
// Layout, little-endian: DWORD style; BYTE itemCount; WORD x, y, cx, cy; menu name; class name;
// caption (each a zero-terminated string, a menu may also be 0xFF + WORD ordinal); with
// DS_SETFONT a WORD point size and a zero-terminated face name; then per item: WORD x, y, cx,
// cy, id; DWORD style; class (one byte 0x80..0x85 for the predefined classes, else a string);
// text (a string or 0xFF + WORD ordinal); BYTE extra count and that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DialogItemTemplate {
    int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units (pixels for the platform's own boxes)
    uint16_t id = 0;
    uint32_t style = 0;
    std::string className;  // "button", "edit", "static", "listbox", "scrollbar", "combobox"
    std::string text;       // empty when textOrdinal is used
    int textOrdinal = -1;   // 0xFF + WORD form (an icon number), -1 when absent
    std::vector<uint8_t> extra;
};

struct DialogTemplate {
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;  // "" for none
    int menuOrdinal = -1;
    std::string className;  // "" for the standard dialog class
    std::string caption;
    uint16_t pointSize = 0;  // with DS_SETFONT
    std::string faceName;
    std::vector<DialogItemTemplate> items;
};

// The predefined control class of a one-byte class code 0x80 to 0x85 ("button" ... "combobox"),
// nullptr for any other byte.
const char* PredefinedClassName(uint8_t code);

// Parses a template; nothing when the data ends early or an item count does not match.
std::optional<DialogTemplate> ParseDialogTemplate(const uint8_t* data, size_t size);
// The reverse, used by the resource compiler, by tests and by code that builds templates in
// memory; a predefined class is written as its one-byte code.
std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& dialog);

}  // namespace platform
