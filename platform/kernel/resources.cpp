// Modules and their resources at run time: LoadModule, FindResource, LoadString, LoadIcon (the
// stock IDI_* icons come from the platform's own module) and the module description.
//
// Contract: every call works on the current context. A module is registered once per context
// and keeps its instance handle for the context's life; the resources themselves are the
// constant tables the resource compiler emitted, so nothing is copied except the icons, which
// are decoded once per (instance, name) and shared like Windows shares them: LoadIcon twice
// gives the same handle. Bad handles, missing resources and damaged data give 0 / nothing,
// never a crash.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/context.h"
#include "platform/kernel/ansi.h"
#include "platform/kernel/resources.h"
#include "win16/user.h"

const platform::ResourceModule& PlatformResources();

namespace platform {
namespace {

struct Module {
    const ResourceModule* resources = nullptr;
    HINSTANCE instance = 0;
};

struct ModuleRegistry {
    std::vector<std::unique_ptr<Module>> modules;
    HINSTANCE platformInstance = 0;
    // Decoded icons, by instance and upper-cased name ("#n" for a number).
    std::map<std::pair<HINSTANCE, std::string>, HICON> iconCache;
    std::vector<std::unique_ptr<IconImage>> icons;
};

ModuleRegistry& Registry() {
    return Current().Get<ModuleRegistry>();
}

const ResourceModule* ModuleOf(HINSTANCE instance) {
    if (instance == 0) {
        instance = PlatformInstance();
    }
    Module* module = Current().handles().Get<Module>(instance, HandleKind::Instance);
    return module ? module->resources : nullptr;
}

bool SameName(const char* a, const char* b) {
    return ansi::EqualNoCase(a, b);
}

// A name given as "#123" means the number 123, as in Windows.
bool NumberFromName(LPCSTR name, uint16_t* id) {
    if (name[0] != '#' || name[1] == 0) {
        return false;
    }
    uint32_t value = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9' || (value = value * 10 + uint32_t(*p - '0')) > 0xFFFF) {
            return false;
        }
    }
    *id = uint16_t(value);
    return true;
}

const ResourceEntry* FindEntry(HINSTANCE instance, ResourceType type, LPCSTR name) {
    const ResourceModule* module = ModuleOf(instance);
    if (!module || !name) {
        return nullptr;
    }
    uint16_t id = 0;
    bool numbered = IS_INTRESOURCE(name);
    if (numbered) {
        id = RESOURCE_NUMBER(name);
    } else {
        numbered = NumberFromName(name, &id);
    }
    for (size_t i = 0; i < module->entryCount; ++i) {
        const ResourceEntry& entry = module->entries[i];
        if (entry.type != type) {
            continue;
        }
        if (numbered ? (!entry.name && entry.id == id)
                     : (entry.name && SameName(entry.name, name))) {
            return &entry;
        }
    }
    return nullptr;
}

int16_t CopyCut(const char* text, size_t length, LPSTR buffer, int16_t size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    size_t n = std::min(length, size_t(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return int16_t(n);
}

}  // namespace

HINSTANCE LoadModule(const ResourceModule& resources) {
    ModuleRegistry& registry = Registry();
    for (const auto& module : registry.modules) {
        if (module->resources == &resources) {
            return module->instance;
        }
    }
    auto module = std::make_unique<Module>();
    module->resources = &resources;
    module->instance = Current().handles().Allocate(HandleKind::Instance, module.get());
    if (module->instance == 0) {
        return 0;
    }
    registry.modules.push_back(std::move(module));
    return registry.modules.back()->instance;
}

HINSTANCE PlatformInstance() {
    ModuleRegistry& registry = Registry();
    if (registry.platformInstance == 0) {
        registry.platformInstance = LoadModule(PlatformResources());
    }
    return registry.platformInstance;
}

std::optional<ResourceData> FindResource(HINSTANCE instance, ResourceType type, LPCSTR name) {
    const ResourceEntry* entry = FindEntry(instance, type, name);
    if (!entry) {
        return std::nullopt;
    }
    return ResourceData{entry->data, entry->size};
}

const IconImage* GetIconImage(HICON icon) {
    return Current().handles().Get<IconImage>(icon, HandleKind::Icon);
}

}  // namespace platform

using platform::Current;
using platform::HandleKind;

int16_t LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int16_t size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    const platform::ResourceEntry* entry =
        platform::FindEntry(instance, platform::ResourceType::String, MAKEINTRESOURCE(id));
    // The 16-bit string table keeps a byte length, so no string is longer than 255.
    if (!entry) {
        buffer[0] = 0;
        return 0;
    }
    size_t length = std::min<size_t>(entry->size, 255);
    return platform::CopyCut(reinterpret_cast<const char*>(entry->data), length, buffer, size);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    if (!name) {
        return 0;
    }
    if (instance == 0) {
        // Without an instance only the stock icons can be loaded.
        uint16_t id = RESOURCE_NUMBER(name);
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32516) {
            return 0;
        }
        instance = platform::PlatformInstance();
    }
    const platform::ResourceEntry* entry =
        platform::FindEntry(instance, platform::ResourceType::Icon, name);
    if (!entry) {
        return 0;
    }
    platform::ModuleRegistry& registry = platform::Registry();
    std::string key;
    if (entry->name) {
        key = platform::ansi::UpperCopy(entry->name);
    } else {
        key = "#";  // appended: GCC 12 warns falsely (-Wrestrict) on a literal + string
        key += std::to_string(entry->id);
    }
    auto cached = registry.iconCache.find({instance, key});
    if (cached != registry.iconCache.end() && platform::GetIconImage(cached->second)) {
        return cached->second;
    }
    std::string error;
    std::optional<platform::IconImage> decoded =
        platform::DecodeIco(entry->data, entry->size, &error);
    if (!decoded) {
        return 0;
    }
    auto image = std::make_unique<platform::IconImage>(std::move(*decoded));
    HICON icon = Current().handles().Allocate(HandleKind::Icon, image.get());
    if (icon == 0) {
        return 0;
    }
    registry.icons.push_back(std::move(image));
    registry.iconCache[{instance, key}] = icon;
    return icon;
}

int16_t GetModuleDescription(HINSTANCE instance, LPSTR buffer, int16_t size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    platform::Module* module =
        Current().handles().Get<platform::Module>(instance, HandleKind::Instance);
    if (!module || !module->resources->description) {
        buffer[0] = 0;
        return 0;
    }
    const char* text = module->resources->description;
    return platform::CopyCut(text, std::strlen(text), buffer, size);
}

// The addresses that stand for resource numbers (shell/wintypes.h); never read or written.
char resourceNumberBlock[0x10000];
