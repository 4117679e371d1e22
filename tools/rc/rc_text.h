// Small text and file helpers shared by the resource compiler's parts.
#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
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

// The largest file a script may name: far beyond any bitmap or icon of the era.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// The whole file as bytes, or nothing when it cannot be read. Only regular files of at most
// kMaxFileBytes are read: a device or a FIFO named by a script would never end.
inline std::optional<std::string> ReadFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) ||
        std::filesystem::file_size(path, ec) > kMaxFileBytes || ec) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace rc
