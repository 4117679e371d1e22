// Profile files: any bytes as control.ini, read every way the program and the platform read
// it, then one write, which must read back exactly and leave the file readable.
#include <cstdint>
#include <cstring>
#include <string>

#include "win16/user.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureContext();
    fuzz::WriteFile("control.ini", data, size);
    char buffer[256];
    GetPrivateProfileString("ScreenSaver", "Password", "", buffer, 21, "control.ini");
    GetPrivateProfileString("ScreenSaver", nullptr, "", buffer, sizeof buffer, "control.ini");
    GetPrivateProfileInt("ScreenSaver.Vell", "PWProtected", 0, "control.ini");
    char other[256];
    GetPrivateProfileString("Other", "Keep", "(none)", other, sizeof other, "control.ini");
    if (WritePrivateProfileString("ScreenSaver", "Password", "X1y2", "control.ini")) {
        GetPrivateProfileString("ScreenSaver", "Password", "", buffer, sizeof buffer,
                                "control.ini");
        if (std::strcmp(buffer, "X1y2") != 0)
            fuzz::Broken("a written value does not read back");
        char after[256];
        GetPrivateProfileString("Other", "Keep", "(none)", after, sizeof after, "control.ini");
        if (std::strcmp(after, other) != 0)
            fuzz::Broken("a write changed another section's entry");
    }
    return 0;
}
