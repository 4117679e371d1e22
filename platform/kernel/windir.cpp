// The Windows directory: where it is (option, environment, the user's configuration folder),
// making it, and GetWindowsDirectory.
#include "platform/kernel/windir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/context.h"
#include "shell/user.h"

namespace platform {

namespace {
bool MakeDirectories(const std::string& path, std::string* error) {
    std::string partial;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        at = slash + 1;
        if (partial.empty())
            continue;
        struct stat info;
        if (stat(partial.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                *error = partial + " is not a directory";
                return false;
            }
            continue;
        }
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
}  // namespace

std::optional<std::string> ResolveWindowsDirectory(const std::string& option, std::string* error) {
    std::string path = option;
    if (path.empty()) {
        if (const char* env = std::getenv("FENDASH_WINDIR"); env && *env)
            path = env;
        else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
            path = std::string(config) + "/fendash";
        else if (const char* home = std::getenv("HOME"); home && *home)
            path = std::string(home) + "/.config/fendash";
        else {
            *error = "no Windows directory: give --windir DIR or set FENDASH_WINDIR or HOME";
            return std::nullopt;
        }
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!MakeDirectories(path, error))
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
