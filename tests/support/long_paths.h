// Removing a test's folder whose paths run beyond Windows' old limit of 260 characters, which
// the C++ library's own removal cannot reach there.
#pragma once

#include <filesystem>

namespace testpaths {

// Removes the folder and everything in it, however long its paths; nothing when it is missing.
void RemoveTree(const std::filesystem::path& path);

}  // namespace testpaths
