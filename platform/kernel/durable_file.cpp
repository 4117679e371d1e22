// Atomic replacement of a file: a temporary beside it, flushed to the disk, renamed over it.
#include "platform/kernel/durable_file.h"

#include <cstdio>
#include <unistd.h>

#include "platform/core/context.h"

namespace platform {

namespace {

struct FileFaults {
    bool failWrites = false;
};

bool WriteAll(FILE* file, const uint8_t* data, size_t size) {
    if (Current().Get<FileFaults>().failWrites) {
        return false;
    }
    return std::fwrite(data, 1, size, file) == size;
}

}  // namespace

void FailFileWrites(bool fail) {
    Current().Get<FileFaults>().failWrites = fail;
}

bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = WriteAll(file, data, size) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // A failing close can still mean lost data (deferred write errors), so it counts too.
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
