// Replacing a file whole or not at all, through the operating-system seam, with the tests'
// write faults.
#include "platform/kernel/durable_file.h"

#include <algorithm>
#include <cstring>

#include "platform/core/context.h"
#include "platform/os/os.h"
#include "win16/user.h"

namespace platform {

namespace {
struct FileFaults {
    bool failWrites = false;
    bool refuseDataWrites = false;
};
}  // namespace

void FailFileWrites(bool fail) {
    Current().Get<FileFaults>().failWrites = fail;
}

void RefuseDataFileWrites(bool refuse) {
    Current().Get<FileFaults>().refuseDataWrites = refuse;
}

bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    if (Current().options().guest)
        return false;
    const os::WriteFault fault =
        Current().Get<FileFaults>().failWrites ? os::WriteFault::FailWrites : os::WriteFault::None;
    return os::ReplaceFile(path, data, size, fault);
}

}  // namespace platform

BOOL ReplaceFileWhole(LPCSTR path, const void* data, UINT size) {
    if (path == nullptr || IS_INTRESOURCE(path) || (data == nullptr && size != 0))
        return FALSE;
    if (platform::Current().Get<platform::FileFaults>().refuseDataWrites)
        return FALSE;
    return platform::ReplaceFileAtomically(path, static_cast<const uint8_t*>(data), size) ? TRUE
                                                                                          : FALSE;
}

LONG ReadFileStart(LPCSTR path, void* buffer, UINT size, LPSTR why, UINT whySize) {
    if (why && whySize > 0)
        why[0] = 0;
    if (path == nullptr || IS_INTRESOURCE(path) || (buffer == nullptr && size != 0))
        return FILE_MISSING;
    std::string bytes, error;
    switch (platform::os::ReadRegularFile(path, size, &bytes, &error)) {
        case platform::os::ReadResult::Missing:
            return FILE_MISSING;
        case platform::os::ReadResult::Refused:
            if (why && whySize > 0) {
                size_t n = std::min(error.size(), size_t(whySize - 1));
                std::memcpy(why, error.data(), n);
                why[n] = 0;
            }
            return FILE_UNREADABLE;
        case platform::os::ReadResult::Read:
            break;
    }
    size_t n = std::min(bytes.size(), size_t(size));
    if (n > 0)
        std::memcpy(buffer, bytes.data(), n);
    return LONG(n);
}
