// fendash_sprites: builds the sprite sheets and icons from the text pixel maps and writes them
// where the resource scripts look for them, optionally with preview pictures.
//
//   fendash_sprites --art DIR --root DIR [--preview DIR]
//
// --art: the folder of gator.txt, markings.txt and icons.txt; --root: the source tree, whose
// resources/ and platform/resources/icons/ receive the files; --preview: where the PNG previews go.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/sprites/sprite_art.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int Usage() {
    std::fprintf(stderr, "usage: fendash_sprites --art DIR --root DIR [--preview DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string artDir, root, preview;
    for (int i = 1; i < argc; ++i) {
        std::string* target = nullptr;
        if (std::strcmp(argv[i], "--art") == 0) {
            target = &artDir;
        } else if (std::strcmp(argv[i], "--root") == 0) {
            target = &root;
        } else if (std::strcmp(argv[i], "--preview") == 0) {
            target = &preview;
        }
        if (!target || i + 1 >= argc) {
            return Usage();
        }
        *target = argv[++i];
    }
    if (artDir.empty() || root.empty()) {
        return Usage();
    }
    std::string error;
    auto art = sprites::BuildArt(artDir, &error);
    if (!art) {
        std::fprintf(stderr, "fendash_sprites: %s\n", error.c_str());
        return 1;
    }
    for (const sprites::OutputFile& file : sprites::EncodeArt(*art)) {
        std::string path = root + "/" + file.path;
        if (!WriteFile(path, file.bytes)) {
            std::fprintf(stderr, "fendash_sprites: %s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    if (!preview.empty()) {
        struct Picture {
            const char* name;
            platform::PaletteImage image;
        };
        const Picture pictures[] = {
            {"gators", art->gators},
            {"gators_back", art->gatorsBack},
            {"markings", art->markings},
            {"race", sprites::RaceScene(*art)},
            {"roster", sprites::RosterScene(*art)},
            {"icon_vell", sprites::IconPreview(art->vell)},
            {"icon_exclamation", sprites::IconPreview(art->exclamation)},
            {"icon_hand", sprites::IconPreview(art->hand)},
        };
        for (const Picture& p : pictures) {
            for (int scale : {1, 4}) {
                std::string path = preview + "/" + p.name + "_" + std::to_string(scale) + "x.png";
                if (!sprites::WritePng(path, p.image, scale, &error)) {
                    std::fprintf(stderr, "fendash_sprites: %s\n", error.c_str());
                    return 1;
                }
            }
        }
    }
    return 0;
}
