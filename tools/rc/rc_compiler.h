// The resource compiler's core: reads a resource script (a practical subset of the classic RC
// language) and a module definition, and emits one C++ source holding the module's resources as
// a platform::ResourceModule. Host-side only; the program never links it.
//
// The script language, in short:
//   // and /* */ comments; #define NAME expr; #include lines are skipped (the style constants
//   of shell/wintypes.h, WS_ DS_ SS_ ES_ BS_ and IDOK..IDNO, are built in);
//   numbers: decimal, 0x hex, an L suffix, -n; expressions with | & + - ~ ( ); "NOT X" in a
//   style clears X from the default and from what came before it;
//   strings: "..." with \n \t \r \a \\ \" \x41 \101 (up to three octal digits), "" for a quote;
//   name-or-number BITMAP|ICON|RCDATA [memory options] file   (a string or a bare file name,
//     relative to the script's folder);
//   STRINGTABLE [options] BEGIN|{ number [,] "text" ... END|}   (at most 255 bytes each);
//   number-or-name DIALOG x, y, cx, cy, then STYLE, CAPTION, FONT size, "face", CLASS, MENU,
//     then BEGIN|{ controls END|}: CONTROL text, id, class, style, x, y, cx, cy, and LTEXT,
//     CTEXT, RTEXT, ICON, EDITTEXT, PUSHBUTTON, DEFPUSHBUTTON, CHECKBOX, AUTOCHECKBOX, GROUPBOX
//     with their classic default styles; every control gets WS_CHILD | WS_VISIBLE.
//   Without STYLE a dialog is WS_POPUP | WS_BORDER | WS_SYSMENU; FONT adds DS_SETFONT.
// Names are upper-cased; keywords are matched without regard to case.
//
// Errors from outside (a syntax error, a missing file, an unknown constant, a duplicate id) come
// back as "file:line: message" in the result; nothing is thrown and nothing is printed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/formats/resource_module.h"

namespace rc {

struct Resource {
    platform::ResourceType type;
    std::string name;  // upper-cased; empty when the resource is numbered
    uint16_t id = 0;   // the number when name is empty
    std::vector<uint8_t> data;
};

struct Script {
    std::vector<Resource> resources;     // in script order
    std::vector<std::string> filesRead;  // every file the script names, for the build's depfile
};

struct ModuleDefinition {
    std::string name;         // NAME
    std::string description;  // DESCRIPTION, without its quotes
    std::vector<std::string> exports;
};

// Either a value or the message of the first error.
template <class T>
struct Result {
    T value{};
    std::string error;  // "file:line: message"; empty on success
    bool ok() const { return error.empty(); }
};

// Compiles script text. path names the script in messages; files the script names are resolved
// relative to baseDir.
Result<Script> CompileScript(const std::string& text, const std::string& path,
                             const std::string& baseDir);
// Reads and compiles a script file; its folder is the base for the files it names.
Result<Script> CompileScriptFile(const std::string& path);

Result<ModuleDefinition> ParseModuleDefinition(const std::string& text, const std::string& path);
Result<ModuleDefinition> ParseModuleDefinitionFile(const std::string& path);

// The C++ source defining `const platform::ResourceModule& symbol();`.
std::string EmitModuleSource(const Script& script, const ModuleDefinition& module,
                             const std::string& symbol, const std::string& sourceName);

}  // namespace rc
