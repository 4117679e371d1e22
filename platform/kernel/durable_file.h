// Replacing a file whole or not at all, for the profile files and (as ReplaceFileWhole in
// shell/user.h) the program's data file, and reading the data file (ReadFileStart).
//
// Contract: ReplaceFileAtomically writes the bytes to a temporary file of its own in the same
// directory, flushes them to the disk and renames the temporary file over the path
// (os::ReplaceFile). Only then is the old file gone: a crash, a full disk or a kill at any
// moment leaves either the old file whole or the new one whole. On failure it returns false,
// removes the temporary file and leaves the old file as it was. It never throws. A guest's
// context (Options::guest) replaces nothing: every call fails and touches no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// Tests: while set, the writes of ReplaceFileAtomically fail after the temporary file was
// opened, as on a full disk. Belongs to the current context.
void FailFileWrites(bool fail);

// While set, ReplaceFileWhole (the program's data file) writes nothing and fails: the launcher
// sets it when it could not take the lock that keeps a second copy from saving too. Belongs to
// the current context.
void RefuseDataFileWrites(bool refuse);

}  // namespace platform
