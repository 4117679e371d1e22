// The ANSI code page's one rule for letter case: a-z, and the accented small letters 0xE0 to
// 0xFE except the division sign 0xF7, map down by 0x20. Every case-insensitive comparison of the
// platform uses it (lstrcmpi and AnsiUpper, profile sections and keys, resource, class and
// registered-message names, help files), so that a name matches the same way everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ansi {

constexpr uint8_t Upper(uint8_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return uint8_t(c - 0x20);
    return c;
}

inline std::string UpperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(Upper(uint8_t(c)));
    return out;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(uint8_t(a[i])) != Upper(uint8_t(b[i])))
            return false;
    return true;
}

}  // namespace platform::ansi
