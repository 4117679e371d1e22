// What the fuzz harnesses share: one platform context for the process and a Windows directory
// of their own, in memory where the system has it, so that file writes stay cheap. Its path is
// longer than any fixed path buffer held (over 260 characters), so that every run takes paths of
// that length too.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fuzz {

inline const std::string& WindowsDirectory() {
    // Kept for the whole process (never destroyed), so that the exit handler still has it.
    static const std::string* directory = [] {
        std::string pattern = std::filesystem::exists("/dev/shm") ? "/dev/shm/fendash-fuzz-XXXXXX"
                                                                  : "/tmp/fendash-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        static const std::string top = pattern;
        auto* path = new std::string(pattern + "/" + std::string(120, 'd') + "/" +
                                     std::string(120, 'e') + "/windows");
        std::error_code made;
        std::filesystem::create_directories(*path, made);
        if (made)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(top, ignored);
        });
        return path;
    }();
    return *directory;
}

// The current context, made once, with the Windows directory above.
inline void EnsureContext() {
    static platform::ScopedContext* context = [] {
        auto* made = new platform::ScopedContext();
        platform::SetWindowsDirectory(WindowsDirectory());
        return made;
    }();
    (void)context;
}

inline void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::remove_all(WindowsDirectory() + "/" + name);
    std::ofstream(WindowsDirectory() + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Stops the run with a message: the harness found a broken promise, not a crash.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
