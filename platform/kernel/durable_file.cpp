// Replacing a file whole or not at all, through the operating-system seam, with the tests'
// write faults.
#include "platform/kernel/durable_file.h"

#include "platform/core/context.h"
#include "platform/os/os.h"
#include "shell/user.h"

namespace platform {

namespace {
struct FileFaults {
    bool failWrites = false;
};
}  // namespace

void FailFileWrites(bool fail) {
    Current().Get<FileFaults>().failWrites = fail;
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
    return platform::ReplaceFileAtomically(path, static_cast<const uint8_t*>(data), size) ? TRUE
                                                                                          : FALSE;
}
