// The recorder of a build without giflib: --record is refused with the reason, before the
// program runs.
#include "platform/host/recorder.h"

namespace platform {

bool StartRecording(const std::string& path, std::string* error) {
    (void)path;
    *error = "this build has no GIF writer (giflib was not found)";
    return false;
}

void RecordFrame() {}

bool FinishRecording() {
    return false;
}

}  // namespace platform
