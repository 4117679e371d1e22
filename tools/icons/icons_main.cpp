// fendash_icons: the program's icon at every size it is shown at, made from its 16-colour
// original at build time.
//
//   fendash_icons ICON.ico [--ico OUT.ico] [--png-dir DIR]
//
// --ico: the icon file of all the images (the Windows resource); --png-dir: one PNG per size,
// DIR/16x16.png ... DIR/256x256.png (the desktop's icon theme).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/icons/icon_set.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

int Usage() {
    std::fprintf(stderr, "usage: fendash_icons ICON.ico [--ico OUT.ico] [--png-dir DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, ico, pngDir;
    for (int i = 1; i < argc; ++i) {
        std::string* target = nullptr;
        if (std::strcmp(argv[i], "--ico") == 0) {
            target = &ico;
        } else if (std::strcmp(argv[i], "--png-dir") == 0) {
            target = &pngDir;
        } else if (argv[i][0] != '-' && input.empty()) {
            input = argv[i];
            continue;
        }
        if (!target || i + 1 >= argc) {
            return Usage();
        }
        *target = argv[++i];
    }
    if (input.empty() || (ico.empty() && pngDir.empty())) {
        return Usage();
    }
    std::ifstream in(input, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::string error;
    std::optional<platform::IconImage> icon =
        platform::DecodeIco(bytes.data(), bytes.size(), &error);
    if (!in || !icon) {
        std::fprintf(stderr, "fendash_icons: %s: %s\n", input.c_str(),
                     in ? error.c_str() : "cannot be read");
        return 1;
    }
    if (!ico.empty() && !WriteFile(ico, icons::IconFile(*icon))) {
        std::fprintf(stderr, "fendash_icons: %s: cannot be written\n", ico.c_str());
        return 1;
    }
    if (!pngDir.empty()) {
        std::error_code made;
        std::filesystem::create_directories(pngDir, made);
        for (int side : icons::kSides) {
            const std::string path =
                pngDir + "/" + std::to_string(side) + "x" + std::to_string(side) + ".png";
            if (!WriteFile(path, icons::IconPng(*icon, side))) {
                std::fprintf(stderr, "fendash_icons: %s: cannot be written\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
