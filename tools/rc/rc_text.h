// Small text and file helpers shared by the resource compiler's parts.
#pragma once

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace rc {

inline std::string Upper(std::string s) {
    for (char& c : s) {
        c = char(std::toupper((unsigned char)c));
    }
    return s;
}

inline bool SameWord(const std::string& a, const char* b) {
    return Upper(a) == b;
}

// The whole file as bytes, or nothing when it cannot be read.
inline std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace rc
