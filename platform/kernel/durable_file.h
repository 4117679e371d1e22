// Files in the Windows directory that must never be left torn: replacing a file whole or not at
// all, for the profile files and (as ReplaceFileWhole in win16/user.h) the program's data file;
// reading and renaming the data file (ReadFileStart, RenameFile); the reason the last of these
// failed (GetLastFileError); and removing the temporaries a killed writer left behind.
//
// Contract: ReplaceFileAtomically writes the bytes to a temporary file of its own in the same
// directory, flushes them to the disk and renames the temporary file over the path
// (os::ReplaceFile). Only then is the old file gone: a crash, a full disk or a kill at any
// moment leaves either the old file whole or the new one whole. On failure it returns false with
// *error saying why, removes the temporary file and leaves the old file as it was. It never
// throws. A guest's context (Options::guest) replaces nothing: every call fails, on purpose, with
// an empty *error, and touches no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                           std::string* error);

// The reason GetLastFileError gives, set by every file call of the program's interface: empty
// when the call did not fail. Belongs to the current context.
void SetFileError(const std::string& why);

// Removes the temporaries of ReplaceFileAtomically's naming (os::IsReplacementTemporary) from the
// directory, and nothing else; the number removed. Only the copy that holds the directory's
// fendash.lock may call it: no other copy writes the data file, and it takes the lock that
// profile writers hold while they write, so that no temporary of a live writer is taken.
int RemoveLeftTemporaries(const std::string& directory);

// How long a profile writer waits for another writer of the same directory.
constexpr int kProfileLockWaitMs = 10000;

// Tests: while set, the writes of ReplaceFileAtomically fail after the temporary file was
// opened, as on a full disk. Belongs to the current context.
void FailFileWrites(bool fail);
// Tests: while ms > 0, each write of ReplaceFileAtomically waits that long with its temporary
// half written, as slow storage would. Belongs to the current context.
void SlowFileWrites(int ms);

// While set, ReplaceFileWhole and RenameFile (the program's data file) write nothing and fail
// on purpose: the launcher sets it when it could not take the lock that keeps a second copy
// from saving too. Belongs to the current context.
void RefuseDataFileWrites(bool refuse);

}  // namespace platform
