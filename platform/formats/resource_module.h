// platform/formats/ owns the pure readers and writers: BMP and ICO (bmp.h), 16-bit dialog
// templates (dialog_template.h) and this table of a compiled module. They keep no state and
// include nothing of the project, so the build-time tools link them as well.
//
// A module's resources as the resource compiler (tools/rc) emits them: a flat, constant table
// built into the executable. Nothing here is read from files at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Resource types, numbered as in 16-bit Windows resource files.
enum class ResourceType : uint16_t {
    Bitmap = 2,
    Icon = 3,     // the bytes of an .ico file
    Dialog = 5,   // a 16-bit DLGTEMPLATE, see platform/formats/dialog_template.h
    String = 6,   // one string per entry (not blocks), id = the string's number, no terminator
    RcData = 10,  // named raw data, e.g. the shipped help file
};

struct ResourceEntry {
    ResourceType type;
    const char* name;  // upper-cased name, or nullptr when the resource is numbered
    uint16_t id;       // the number when name is nullptr
    const uint8_t* data;
    uint32_t size;
};

struct ResourceModule {
    const char* moduleName;      // NAME of the module definition, e.g. "VELL"
    const char* description;     // DESCRIPTION of the module definition
    const char* const* exports;  // EXPORTS, in order
    size_t exportCount;
    const ResourceEntry* entries;
    size_t entryCount;
};

}  // namespace platform
