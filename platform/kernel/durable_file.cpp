// Replacing, reading and renaming files through the operating-system seam, with the tests'
// write faults, the reason of the last failure, and the removal of temporaries left behind.
#include "platform/kernel/durable_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/context.h"
#include "platform/os/os.h"
#include "win16/user.h"

namespace platform {

namespace {

// Whole-file calls for the program, which names files by C string, over a replace that platform
// code can call with a full path. A program call clears the last error, checks the name, turns it
// into a path with ProgramPath and hands that to the os layer. Any reason for a failure stays in
// this state, which belongs to the current context, until the next such call clears it, and
// GetLastFileError copies it out. The test switches kept here alter writes and renames, not reads.
struct FileState {
    bool failWrites = false;
    int delayMs = 0;
    bool refuseDataWrites = false;
    std::string lastError;  // GetLastFileError's text
};

FileState& State() {
    return Current().Get<FileState>();
}

// The path of a file the program names: a plain name is in the Windows directory; empty when
// there is none (the reason is then set).
std::string ProgramPath(LPCSTR file) {
    const std::string name = file;
    // Either slash makes the name a path of its own, used unchanged even when relative: "a.dat"
    // goes under the Windows directory, "sub/a.dat" does not.
    if (name.find_first_of("/\\") != std::string::npos)
        return name;
    const std::string& directory = Current().options().windowsDirectory;
    if (directory.empty()) {
        SetFileError("there is no Windows directory");
        return {};
    }
    return directory + "/" + name;
}

// The IS_INTRESOURCE test must come before the dereference, since a small integer cast to a
// pointer is not null yet points at no string.
bool Named(LPCSTR file) {
    return file != nullptr && !IS_INTRESOURCE(file) && *file != '\0';
}

}  // namespace

void FailFileWrites(bool fail) {
    State().failWrites = fail;
}

void SlowFileWrites(int ms) {
    State().delayMs = ms;
}

// Stops ReplaceFileWhole and RenameFile only; ReplaceFileAtomically still writes, unlike under
// FailFileWrites, whose fault it passes on to the os layer.
void RefuseDataFileWrites(bool refuse) {
    State().refuseDataWrites = refuse;
}

void SetFileError(const std::string& why) {
    State().lastError = why;
}

bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                           std::string* error) {
    error->clear();
    // A guest's refusal leaves *error empty, so it carries no reason.
    if (Current().options().guest)
        return false;
    os::WriteFaults faults;
    faults.failWrites = State().failWrites;
    faults.delayMs = State().delayMs;
    return os::ReplaceFile(path, data, size, error, faults);
}

int RemoveLeftTemporaries(const std::string& directory) {
    // Taken before the listing and held until the return, so it covers the removals too. Without
    // it nothing is removed and the result is 0.
    os::FileLock writers(directory, kProfileLockWaitMs, os::FileLock::Kind::Directory);
    std::vector<std::string> names;
    if (!writers.held() || !os::ListDirectory(directory, &names))
        return 0;
    int removed = 0;
    std::string ignored;
    for (const std::string& name : names)
        if (os::IsReplacementTemporary(name) && os::RemoveFile(directory + "/" + name, &ignored))
            ++removed;
    return removed;
}

}  // namespace platform

BOOL ReplaceFileWhole(LPCSTR file, const void* data, UINT size) {
    using namespace platform;
    SetFileError("");
    if (!Named(file) || (data == nullptr && size != 0)) {
        SetFileError("no file named");
        return FALSE;
    }
    if (State().refuseDataWrites)
        return FALSE;
    const std::string path = ProgramPath(file);
    // ProgramPath has already set the reason, so nothing may overwrite it here.
    if (path.empty())
        return FALSE;
    std::string error;
    const bool replaced =
        ReplaceFileAtomically(path, static_cast<const uint8_t*>(data), size, &error);
    SetFileError(replaced ? "" : error);
    return replaced ? TRUE : FALSE;
}

LONG ReadFileStart(LPCSTR file, void* buffer, UINT size) {
    using namespace platform;
    SetFileError("");
    if (!Named(file) || (buffer == nullptr && size != 0))
        return FILE_MISSING;
    const std::string path = ProgramPath(file);
    if (path.empty()) {
        // Undoes the reason ProgramPath has just set, so that a missing file reports no error
        // text; only a refused read leaves one.
        SetFileError("");  // no Windows directory holds no file
        return FILE_MISSING;
    }
    std::string bytes, error;
    switch (os::ReadRegularFile(path, size, &bytes, &error)) {
        case os::ReadResult::Missing:
            return FILE_MISSING;
        case os::ReadResult::Refused:
            SetFileError(error);
            return FILE_UNREADABLE;
        case os::ReadResult::Read:
            break;
    }
    // Bounds the copy by the caller's buffer: with 10 bytes read and a size of 4, 4 are copied.
    // The check for 0 keeps a null buffer, allowed with size 0, away from memcpy.
    size_t n = std::min(bytes.size(), size_t(size));
    if (n > 0)
        std::memcpy(buffer, bytes.data(), n);
    return LONG(n);
}

BOOL RenameFile(LPCSTR from, LPCSTR to) {
    using namespace platform;
    SetFileError("");
    if (!Named(from) || !Named(to)) {
        SetFileError("no file named");
        return FALSE;
    }
    if (State().refuseDataWrites || Current().options().guest)
        return FALSE;
    const std::string source = ProgramPath(from), target = ProgramPath(to);
    if (source.empty() || target.empty())
        return FALSE;
    std::string error;
    if (!os::RenameFile(source, target, &error)) {
        SetFileError(error);
        return FALSE;
    }
    return TRUE;
}

// Cuts the text to fit and always terminates it: 20 characters into a size of 8 give 7 and the
// zero, and 7 is returned. The text is kept, so it can be read again.
int16_t GetLastFileError(LPSTR buffer, int16_t size) {
    const std::string& why = platform::State().lastError;
    if (buffer == nullptr || size <= 0)
        return 0;
    const size_t n = std::min(why.size(), size_t(size - 1));
    std::memcpy(buffer, why.data(), n);
    buffer[n] = 0;
    return int16_t(n);
}
