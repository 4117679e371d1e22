// file_info FILE: what Windows reads of an executable's resources, as Explorer's Details and the
// screen-saver settings read it. Prints the version resource ("fixed A.B.C.D" and "NAME=VALUE"
// for each string of its first translation), string 1 ("string1 TEXT"), and each image of icon
// group 1 ("icon WxH BITS" with "decoded" when Windows makes an icon of it at its size).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Passing -1 makes both calls work up to and including the terminating zero, so L"AB" gives length
// 3 and pop_back then drops the zero. If the conversion fails, length is 0 and the one-character
// buffer still leaves pop_back something to remove; the result is empty.
std::string Utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

// The pointers VerQueryValueW hands back point into info, so the buffer has to stay alive and
// unchanged while they are used.
void PrintVersion(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<uint8_t> info(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, info.data())) {
        std::printf("no version\n");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // Each half packs two 16-bit numbers, the more significant one in the high word: 0x00010002
    // prints as 1.2.
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("fixed %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                    fixed->dwFileVersionLS & 0xFFFF);
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    // The value is an array of language and code page pairs, and only the first is used. The
    // length test keeps an empty array from being read.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        std::printf("no translation\n");
        return;
    }
    std::printf("translation %04x %u\n", translations->language, translations->codePage);
    for (const wchar_t* name :
         {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion", L"LegalCopyright",
          L"OriginalFilename", L"InternalName"}) {
        // The key holds both numbers as four hex digits: language 0x0409 with code page 1200 gives
        // \StringFileInfo\040904b0\ProductName. A string that is absent is left out of the output.
        wchar_t query[128];
        swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                 translations->codePage, name);
        wchar_t* value = nullptr;
        if (VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&value), &length) && value)
            std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
}

void PrintIcons(HMODULE module) {
    HRSRC group =
        FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    const uint8_t* directory =
        group ? static_cast<const uint8_t*>(LockResource(LoadResource(module, group))) : nullptr;
    if (directory == nullptr) {
        std::printf("no icon group\n");
        return;
    }
    // The group is a 6-byte header with the image count at byte 4, followed by 14-byte entries.
    // Numbers are stored low byte first and are put together by hand.
    const int count = directory[4] | directory[5] << 8;
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = directory + 6 + i * 14;
        // The size fields are single bytes, so 256 is stored as 0.
        const int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        const int bits = entry[6] | entry[7] << 8;
        const int id = entry[12] | entry[13] << 8;
        HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
        bool decoded = false;
        if (image != nullptr) {
            auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(module, image)));
            HICON icon = CreateIconFromResourceEx(bytes, SizeofResource(module, image), TRUE,
                                                  0x00030000, width, height, LR_DEFAULTCOLOR);
            ICONINFO parts{};
            BITMAP mask{};
            if (icon != nullptr && GetIconInfo(icon, &parts) &&
                GetObjectW(parts.hbmMask, sizeof mask, &mask)) {
                // A colour icon's mask is as tall as the image; a monochrome one's twice.
                decoded = mask.bmWidth == width &&
                          mask.bmHeight == (parts.hbmColor ? height : 2 * height);
            }
            // GetIconInfo creates both bitmaps for the caller, who must delete them. parts starts
            // zeroed, so after a failure there is nothing to delete.
            if (parts.hbmMask)
                DeleteObject(parts.hbmMask);
            if (parts.hbmColor)
                DeleteObject(parts.hbmColor);
            if (icon != nullptr)
                DestroyIcon(icon);
        }
        std::printf("icon %dx%d %d%s\n", width, height, bits, decoded ? " decoded" : "");
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    // Works from the path alone, so the version is printed even when the module cannot be loaded
    // afterwards.
    PrintVersion(argv[1]);
    // Mapped as data, the file's resources can be read without running its code.
    HMODULE module =
        LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::printf("cannot load\n");
        return 1;
    }
    wchar_t name[64] = {};
    if (LoadStringW(module, 1, name, 64) > 0)
        std::printf("string1 %s\n", Utf8(name).c_str());
    PrintIcons(module);
    // Comes last, since the resource pointers in PrintIcons refer to the module's mapped memory.
    FreeLibrary(module);
    return 0;
}
