// platform/kernel/ owns what Windows' KERNEL gave a program: modules and resources (this
// header), profile files, the Windows directory, the text calls with the one ANSI case rule
// (ansi.h), the durable file and the pen extension's module. It may include core/, formats/,
// os/, backends/backend.h and the interface headers.
//
// Resource lookup inside the platform: finding a module's resource by type and name, and the
// images behind icon handles. The Windows-style LoadString, LoadIcon and LoadBitmap are built
// on these.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/formats/bmp.h"
#include "platform/formats/resource_module.h"
#include "win16/wintypes.h"

namespace platform {

struct ResourceData {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// name is a zero-terminated name (matched without regard to case) or MAKEINTRESOURCE(n).
std::optional<ResourceData> FindResource(HINSTANCE instance, ResourceType type, LPCSTR name);
// The platform's own module (fonts, stock icons), registered when a context starts.
HINSTANCE PlatformInstance();
// The image behind an icon handle, or nullptr for a bad handle.
const IconImage* GetIconImage(HICON icon);

}  // namespace platform
