// RemoveTree: the C++ library's removal where paths have no limit, Windows' own calls with the
// prefix that lifts the limit where they do.
#include "tests/support/long_paths.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace testpaths {

#ifdef _WIN32
namespace {

void RemoveTreeAt(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring inside = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeAt(inside);
            } else {
                SetFileAttributesW(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(inside.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

void RemoveTree(const std::filesystem::path& path) {
    // A full path with backslashes after the prefix.
    RemoveTreeAt(L"\\\\?\\" + std::filesystem::absolute(path).make_preferred().wstring());
}
#else
void RemoveTree(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
#endif

}  // namespace testpaths
