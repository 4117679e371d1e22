// Text pixel maps to sprite sheets and icons. The maps are blocks of characters, one character
// per pixel, each naming a palette colour; the alligator's frames are drawn as layers (far legs,
// body, near legs, head) stacked in the order that each frame's recipe gives.
#include "tools/sprites/sprite_art.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/formats/png.h"

namespace sprites {

using platform::IconImage;
using platform::PaletteImage;

const std::array<uint32_t, 16> kPalette = {
    0x000000,  // 0 black
    0xBF0000,  // 1 dark red
    0x00BF00,  // 2 dark green
    0xBFBF00,  // 3 dark yellow
    0x0000BF,  // 4 dark blue
    0xBF00BF,  // 5 dark magenta
    0x00BFBF,  // 6 dark cyan
    0xC0C0C0,  // 7 light grey
    0x808080,  // 8 dark grey
    0xFF0000,  // 9 red
    0x00FF00,  // 10 green
    0xFFFF00,  // 11 yellow
    0x0000FF,  // 12 blue
    0xFF00FF,  // 13 magenta
    0x00FFFF,  // 14 cyan
    0xFFFFFF,  // 15 white
};

namespace {

constexpr int kTransparent = -1;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kWhite = 15;

// The character that stands for each palette index in the maps: lower case for the dark
// colours, upper case for the bright ones.
constexpr char kKeys[] = "krgybmcsdRGYBMCW";

int ColourOfKey(char c) {
    if (c == '.') {
        return kTransparent;
    }
    for (int i = 0; i < 16; ++i) {
        if (kKeys[i] == c) {
            return i;
        }
    }
    return -2;
}

// One block of a map file: a name, an origin and rows of colours (kTransparent where '.').
struct Block {
    std::string name;
    int x = 0, y = 0;
    int line = 0;  // where the block starts in its file, for messages
    std::vector<std::vector<int>> rows;
    int width() const {
        size_t w = 0;
        for (const auto& r : rows) {
            w = std::max(w, r.size());
        }
        return int(w);
    }
};

struct MapFile {
    std::string path;
    std::vector<Block> blocks;
    std::vector<std::pair<int, std::vector<std::string>>> frames;  // frame recipes, in order
    const Block* find(const std::string& name) const {
        for (const Block& b : blocks) {
            if (b.name == name) {
                return &b;
            }
        }
        return nullptr;
    }
};

bool Fail(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
    return false;
}

// File syntax: '#' starts a comment line; "[name]" or "[name x y]" starts a block whose rows
// follow, up to the next blank line or header; "frame N = layer layer ..." gives a recipe.
bool ReadMapFile(const std::string& path, MapFile* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        return Fail(error, path + ": cannot be opened");
    }
    out->path = path;
    std::string text;
    int lineNo = 0;
    Block* open = nullptr;
    while (std::getline(in, text)) {
        ++lineNo;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        std::string where = path + ":" + std::to_string(lineNo) + ": ";
        if (text.empty()) {
            open = nullptr;
            continue;
        }
        if (text[0] == '#') {
            continue;
        }
        if (text[0] == '[') {
            size_t close = text.find(']');
            if (close == std::string::npos) {
                return Fail(error, where + "header without ']'");
            }
            std::istringstream header(text.substr(1, close - 1));
            Block b;
            b.line = lineNo;
            if (!(header >> b.name)) {
                return Fail(error, where + "header without a name");
            }
            if (header >> b.x && !(header >> b.y)) {
                return Fail(error, where + "header gives x without y");
            }
            if (out->find(b.name)) {
                return Fail(error, where + "block \"" + b.name + "\" defined twice");
            }
            out->blocks.push_back(b);
            open = &out->blocks.back();
            continue;
        }
        if (text.rfind("frame ", 0) == 0) {
            std::istringstream recipe(text.substr(6));
            int frame = -1;
            std::string eq;
            if (!(recipe >> frame >> eq) || eq != "=") {
                return Fail(error, where + "expected \"frame N = layers...\"");
            }
            std::vector<std::string> layers;
            for (std::string layer; recipe >> layer;) {
                layers.push_back(layer);
            }
            out->frames.push_back({frame, layers});
            open = nullptr;
            continue;
        }
        if (!open) {
            return Fail(error, where + "pixel row outside a block");
        }
        std::vector<int> row;
        for (size_t i = 0; i < text.size(); ++i) {
            int c = ColourOfKey(text[i]);
            if (c == -2) {
                return Fail(error, where + "unknown colour key '" + text.substr(i, 1) +
                                       "' in column " + std::to_string(i + 1));
            }
            row.push_back(c);
        }
        open->rows.push_back(row);
    }
    return true;
}

PaletteImage Blank(int width, int height, uint8_t colour) {
    PaletteImage image;
    image.width = width;
    image.height = height;
    image.palette = kPalette;
    image.pixels.assign(size_t(width) * size_t(height), colour);
    return image;
}

void Set(PaletteImage& image, int x, int y, uint8_t c) {
    image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = c;
}

// Lays a block onto the image with its origin at (dx + block.x, dy + block.y); every
// non-transparent pixel must fall inside the clip rectangle.
bool Paint(PaletteImage& image, const Block& b, int dx, int dy, int clipW, int clipH,
           const std::string& path, std::string* error) {
    for (size_t r = 0; r < b.rows.size(); ++r) {
        for (size_t c = 0; c < b.rows[r].size(); ++c) {
            int colour = b.rows[r][c];
            if (colour == kTransparent) {
                continue;
            }
            int x = b.x + int(c), y = b.y + int(r);
            if (x < 0 || y < 0 || x >= clipW || y >= clipH) {
                return Fail(error, path + ":" + std::to_string(b.line + 1 + int(r)) + ": block \"" +
                                       b.name + "\" pixel (" + std::to_string(x) + ", " +
                                       std::to_string(y) + ") lies outside its " +
                                       std::to_string(clipW) + " x " + std::to_string(clipH) +
                                       " area");
            }
            Set(image, dx + x, dy + y, uint8_t(colour));
        }
    }
    return true;
}

// Copies a w x h area, mirrored left to right, from (sx, sy) of src to (dx, dy) of dst.
void CopyMirrored(const PaletteImage& src, int sx, int sy, int w, int h, PaletteImage& dst, int dx,
                  int dy) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Set(dst, dx + w - 1 - x, dy + y, src.at(sx + x, sy + y));
        }
    }
}

// The right half of an alligator sheet: white ground, black over the whole animal. Black
// pixels inside the outline (the mouth, the scales) count as the animal: only the black that
// the frame's edge reaches through black pixels is ground.
void DrawSilhouettes(PaletteImage& sheet) {
    for (int k = 0; k < kFrameCount; ++k) {
        int top = k * kFrameStride;
        std::vector<uint8_t> ground(size_t(kFrameWidth) * kFrameHeight, 0);
        std::vector<std::pair<int, int>> todo;
        auto reach = [&](int x, int y) {
            size_t i = size_t(y) * kFrameWidth + size_t(x);
            if (x >= 0 && y >= 0 && x < kFrameWidth && y < kFrameHeight && !ground[i] &&
                sheet.at(x, top + y) == kBlack) {
                ground[i] = 1;
                todo.push_back({x, y});
            }
        };
        for (int x = 0; x < kFrameWidth; ++x) {
            reach(x, 0);
            reach(x, kFrameHeight - 1);
        }
        for (int y = 0; y < kFrameHeight; ++y) {
            reach(0, y);
            reach(kFrameWidth - 1, y);
        }
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            reach(x - 1, y);
            reach(x + 1, y);
            reach(x, y - 1);
            reach(x, y + 1);
        }
        for (int y = 0; y < kFrameStride; ++y) {
            for (int x = 0; x < kFrameWidth; ++x) {
                bool body = y < kFrameHeight && !ground[size_t(y) * kFrameWidth + size_t(x)];
                Set(sheet, kFrameWidth + x, top + y, body ? kBlack : kWhite);
            }
        }
    }
}

bool BuildGators(const std::string& artDir, ArtSet* art, std::string* error) {
    MapFile map;
    if (!ReadMapFile(artDir + "/gator.txt", &map, error)) {
        return false;
    }
    art->gators = Blank(kSheetWidth, kSheetHeight, kBlack);
    std::array<bool, kFrameCount> seen{};
    for (const auto& [frame, layers] : map.frames) {
        if (frame < 0 || frame >= kFrameCount || seen[size_t(frame)]) {
            return Fail(error, map.path + ": frame " + std::to_string(frame) +
                                   " is out of range or given twice");
        }
        seen[size_t(frame)] = true;
        for (const std::string& name : layers) {
            const Block* b = map.find(name);
            if (!b) {
                return Fail(error, map.path + ": frame " + std::to_string(frame) +
                                       " names a missing layer \"" + name + "\"");
            }
            if (!Paint(art->gators, *b, 0, frame * kFrameStride, kFrameWidth, kFrameHeight,
                       map.path, error)) {
                return false;
            }
        }
    }
    for (int k = 0; k < kFrameCount; ++k) {
        if (!seen[size_t(k)]) {
            return Fail(error, map.path + ": no recipe for frame " + std::to_string(k));
        }
    }
    art->gatorsBack = Blank(kSheetWidth, kSheetHeight, kBlack);
    CopyMirrored(art->gators, 0, 0, kFrameWidth, kSheetHeight, art->gatorsBack, 0, 0);
    DrawSilhouettes(art->gators);
    DrawSilhouettes(art->gatorsBack);
    return true;
}

bool BuildMarkings(const std::string& artDir, ArtSet* art, std::string* error) {
    MapFile map;
    if (!ReadMapFile(artDir + "/markings.txt", &map, error)) {
        return false;
    }
    art->markings = Blank(2 * kPatchWidth, kRacerCount * kPatchHeight, kBlack);
    for (int r = 0; r < kRacerCount; ++r) {
        std::string name = "racer" + std::to_string(r);
        const Block* b = map.find(name);
        if (!b) {
            return Fail(error, map.path + ": no block [" + name + "]");
        }
        if (b->width() != kPatchWidth || int(b->rows.size()) != kPatchHeight) {
            return Fail(error, map.path + ":" + std::to_string(b->line) + ": [" + name +
                                   "] must be 14 x 11 pixels");
        }
        if (!Paint(art->markings, *b, 0, r * kPatchHeight, kPatchWidth, kPatchHeight, map.path,
                   error)) {
            return false;
        }
        CopyMirrored(art->markings, 0, r * kPatchHeight, kPatchWidth, kPatchHeight, art->markings,
                     kPatchWidth, r * kPatchHeight);
    }
    return true;
}

bool BuildIcon(const MapFile& map, const std::string& name, IconImage* icon, std::string* error) {
    const Block* b = map.find(name);
    if (!b) {
        return Fail(error, map.path + ": no block [" + name + "]");
    }
    if (b->width() > kIconSide || int(b->rows.size()) != kIconSide) {
        return Fail(error, map.path + ":" + std::to_string(b->line) + ": [" + name +
                               "] must be 32 rows of at most 32 pixels");
    }
    icon->colour = Blank(kIconSide, kIconSide, kBlack);
    icon->mask.assign(size_t(kIconSide) * kIconSide, 1);
    if (!Paint(icon->colour, *b, 0, 0, kIconSide, kIconSide, map.path, error)) {
        return false;
    }
    for (size_t r = 0; r < b->rows.size(); ++r) {
        for (size_t c = 0; c < b->rows[r].size(); ++c) {
            if (b->rows[r][c] != kTransparent) {
                icon->mask[r * kIconSide + c] = 0;
            }
        }
    }
    return true;
}

// Lays racer r's patch onto a scene the way the race step does: running out from the left
// column at x + 64, running home from the right column at x + 38.
void LayPatch(const ArtSet& art, int racer, bool home, PaletteImage& scene, int x, int y) {
    int sx = home ? kPatchWidth : 0;
    int dx = x + (home ? kPatchHomeX : kPatchOutX);
    for (int py = 0; py < kPatchHeight; ++py) {
        for (int px = 0; px < kPatchWidth; ++px) {
            Set(scene, dx + px, y + kPatchY + py,
                art.markings.at(sx + px, racer * kPatchHeight + py));
        }
    }
}

void LayFrame(const PaletteImage& sheet, int frame, PaletteImage& scene, int x, int y) {
    for (int fy = 0; fy < kFrameHeight; ++fy) {
        for (int fx = 0; fx < kFrameWidth; ++fx) {
            Set(scene, x + fx, y + fy, sheet.at(fx, frame * kFrameStride + fy));
        }
    }
}

}  // namespace

std::optional<ArtSet> BuildArt(const std::string& artDir, std::string* error) {
    ArtSet art;
    if (!BuildGators(artDir, &art, error) || !BuildMarkings(artDir, &art, error)) {
        return std::nullopt;
    }
    MapFile icons;
    if (!ReadMapFile(artDir + "/icons.txt", &icons, error) ||
        !BuildIcon(icons, "vell", &art.vell, error) ||
        !BuildIcon(icons, "exclamation", &art.exclamation, error) ||
        !BuildIcon(icons, "hand", &art.hand, error)) {
        return std::nullopt;
    }
    return art;
}

std::vector<OutputFile> EncodeArt(const ArtSet& art) {
    return {
        {"resources/The_Gators.bmp", platform::EncodeBmp(art.gators)},
        {"resources/The_Gators_Back.bmp", platform::EncodeBmp(art.gatorsBack)},
        {"resources/The_Markings.bmp", platform::EncodeBmp(art.markings)},
        {"resources/vell.ico", platform::EncodeIco(art.vell)},
        {"platform/resources/icons/exclamation.ico", platform::EncodeIco(art.exclamation)},
        {"platform/resources/icons/hand.ico", platform::EncodeIco(art.hand)},
    };
}

PaletteImage RaceScene(const ArtSet& art) {
    // Six frames side by side in each lane, lanes 30 pixels apart as on the track, a white
    // track line 6 pixels above each lane; lanes 0 to 2 run out, 3 and 4 run home.
    constexpr int kGap = 8;
    constexpr int kLanes = 5;
    static const int kRacers[kLanes] = {1, 9, 25, 12, 30};
    PaletteImage scene = Blank(kGap + kFrameCount * (kFrameWidth + kGap), 12 + kLanes * 30, kBlack);
    for (int lane = 0; lane <= kLanes; ++lane) {
        int lineY = 6 + lane * 30;
        for (int x = 0; x < scene.width; ++x) {
            Set(scene, x, lineY, kWhite);
        }
    }
    for (int lane = 0; lane < kLanes; ++lane) {
        bool home = lane >= 3;
        for (int f = 0; f < kFrameCount; ++f) {
            int x = kGap + f * (kFrameWidth + kGap), y = 12 + lane * 30;
            LayFrame(home ? art.gatorsBack : art.gators, f, scene, x, y);
            LayPatch(art, kRacers[lane], home, scene, x, y);
        }
    }
    return scene;
}

PaletteImage RosterScene(const ArtSet& art) {
    // All 32 racers in frame 0 with their patches, four columns of eight.
    constexpr int kColumns = 4, kRows = kRacerCount / kColumns;
    constexpr int kCellW = kFrameWidth + 8, kCellH = 24;
    PaletteImage scene = Blank(kColumns * kCellW + 8, kRows * kCellH + 6, kBlack);
    for (int r = 0; r < kRacerCount; ++r) {
        int x = 8 + (r / kRows) * kCellW, y = 6 + (r % kRows) * kCellH;
        LayFrame(art.gators, 0, scene, x, y);
        LayPatch(art, r, false, scene, x, y);
    }
    return scene;
}

PaletteImage IconPreview(const IconImage& icon) {
    constexpr uint8_t kGrey = 7;
    PaletteImage out = Blank(icon.colour.width, icon.colour.height, kGrey);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            if (!icon.mask[size_t(y) * size_t(out.width) + size_t(x)]) {
                Set(out, x, y, icon.colour.at(x, y));
            }
        }
    }
    return out;
}

bool WritePng(const std::string& path, const PaletteImage& image, int scale, std::string* error) {
    int w = image.width * scale, h = image.height * scale;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = image.palette[image.at(x / scale, y / scale) & 15];
    std::vector<uint8_t> png = platform::EncodePng(pixels.data(), w, h);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || png.empty() || std::fwrite(png.data(), 1, png.size(), file.get()) != png.size())
        return Fail(error, path + ": cannot be written");
    return true;
}

}  // namespace sprites
