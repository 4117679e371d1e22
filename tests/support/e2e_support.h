// What the tests that run the executable share: files and screenshots read back, and the stored
// form of a password.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/formats/png.h"
#include "platform/platform.h"
#include "settings/password.h"
#include "win16/user.h"

namespace e2e {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stored form of a password, as the dialogs write it.
inline std::string Encoded(const std::string& typed) {
    platform::ScopedContext context;  // the upper-casing is the platform's
    char buffer[64] = {};
    std::memcpy(buffer, typed.data(), typed.size());
    EncodePassword(buffer);
    return buffer;
}

// A picture's pixels, 0x00RRGGBB, row by row; width 0 when it could not be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // How many pixels of the rectangle are not the colour.
    int CountNot(uint32_t colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) != colour;
        return n;
    }
};

inline Image ReadPng(const std::filesystem::path& path) {
    Image image;
    const std::string bytes = ReadFile(path);
    std::string error;
    std::optional<platform::RgbImage> png =
        platform::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error);
    if (!png)
        return image;
    for (uint32_t& p : png->pixels)
        p &= 0x00FFFFFF;
    image.width = png->width;
    image.height = png->height;
    image.pixels = std::move(png->pixels);
    return image;
}

// Writes a picture (kept with a failing test's files to look at); false when it cannot.
inline bool WritePng(const std::filesystem::path& path, int width, int height,
                     const std::vector<uint32_t>& pixels) {
    const std::vector<uint8_t> png = platform::EncodePng(pixels.data(), width, height);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return !png.empty() && bool(out.flush());
}

// A test with a Windows directory of its own under the temporary folder, kept when the test
// fails so that its files can be looked at.
class WindowsDirectoryTest : public ::testing::Test {
  protected:
    explicit WindowsDirectoryTest(const std::string& prefix) : prefix_(prefix) {}
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("fendash-" + prefix_ + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(Windows());
    }

    std::filesystem::path Windows() const { return dir_ / "windows"; }
    void WriteIni(const std::string& text) const {
        std::ofstream(Windows() / "control.ini", std::ios::binary) << text;
    }
    // The value of a key of control.ini as the program's profile services read it.
    std::string Profile(const char* section, const char* key) const {
        platform::ScopedContext context;
        platform::SetWindowsDirectory(Windows().string());
        char value[128] = {};
        GetPrivateProfileString(section, key, "(none)", value, sizeof value, "control.ini");
        return value;
    }

    std::filesystem::path dir_;

  private:
    std::string prefix_;
};

}  // namespace e2e
