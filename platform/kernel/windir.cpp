// The Windows directory: where it is (option, environment, the user's configuration folder),
// making it, and GetWindowsDirectory.
#include "platform/kernel/windir.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/context.h"
#include "platform/os/os.h"
#include "win16/user.h"

namespace platform {

std::optional<std::string> ResolveWindowsDirectory(const std::string& option, std::string* error) {
    std::string path = option;
    if (path.empty()) {
        std::optional<std::string> config = os::UserConfigDirectory("fendash");
        if (const char* env = std::getenv("FENDASH_WINDIR"); env && *env)
            path = env;
        else if (config)
            path = *config;
        else {
            *error = "no Windows directory: give --windir DIR or set FENDASH_WINDIR or HOME";
            return std::nullopt;
        }
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!os::MakeDirectories(path, error))
        return std::nullopt;
    return path;
}

void SetWindowsDirectory(const std::string& path) {
    Current().mutableOptions().windowsDirectory = path;
}

}  // namespace platform

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    const std::string& path = platform::Current().options().windowsDirectory;
    if (path.empty() || buffer == nullptr || path.size() + 1 > size)
        return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return UINT(path.size());
}
