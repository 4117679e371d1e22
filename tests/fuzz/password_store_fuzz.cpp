// The password store: any typed text of up to 20 bytes, encoded, written in its stored form and
// read back as the dialogs read it, must come back as the encoding exactly; the encoding keeps
// the length and writes only allowed bytes.
#include <cstdint>
#include <cstring>

#include "settings/password.h"
#include "win16/user.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureContext();
    if (size > 20 || std::memchr(data, 0, size) != nullptr)
        return 0;
    char typed[21] = {};
    std::memcpy(typed, data, size);
    char encoded[21] = {};
    std::memcpy(encoded, typed, size);
    EncodePassword(encoded);
    if (std::strlen(encoded) != size)
        fuzz::Broken("the encoding changed the length");
    char upper[21] = {};
    std::memcpy(upper, typed, size);
    AnsiUpper(upper);
    for (size_t i = 0; i < size; ++i)
        if (encoded[i] != upper[i] && !IsAllowedPasswordByte(uint8_t(encoded[i])))
            fuzz::Broken("the encoding wrote a byte outside the allowed set");
    char form[PASSWORD_STORED_BUFFER] = {};
    StoredPasswordForm(encoded, form);
    // Controls and "=" or brackets typed by a user may stay unencoded; a file cannot hold a line
    // break, and the platform refuses to write one.
    if (!WritePrivateProfileString("ScreenSaver", "Password", form, "control.ini"))
        return 0;
    char back[21] = {};
    GetPrivateProfileString("ScreenSaver", "Password", "", back, sizeof back, "control.ini");
    if (std::strcmp(back, encoded) != 0)
        fuzz::Broken("a stored password does not read back as its encoding");
    return 0;
}
