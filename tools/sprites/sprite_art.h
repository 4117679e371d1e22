// The sprite generator's core: turns the text pixel maps in resources/art/ into the three sprite
// sheets and the icons, encodes them as the files the resource scripts name, and renders preview
// pictures. Used by the fendash_sprites tool and by the test that keeps the committed files and
// the art sources in step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/bmp.h"

namespace sprites {

// The 16 colours every sheet and icon uses, 0x00RRGGBB, in palette order.
extern const std::array<uint32_t, 16> kPalette;

// The alligator sheets: six frames of 117 x 18 one above the other, 19 rows apart (the last
// row of each is a black spacer), the frames on the left and their silhouettes on the right.
constexpr int kFrameWidth = 117;
constexpr int kFrameHeight = 18;
constexpr int kFrameStride = 19;
constexpr int kFrameCount = 6;
constexpr int kSheetWidth = 2 * kFrameWidth;
constexpr int kSheetHeight = kFrameCount * kFrameStride;
// The patch sheet: one 14 x 11 patch per racer, as seen running out on the left and mirrored
// on the right.
constexpr int kPatchWidth = 14;
constexpr int kPatchHeight = 11;
constexpr int kRacerCount = 32;
constexpr int kIconSide = 32;
// Where the race step lays the patch on a frame: x running out, x running home, y both ways.
constexpr int kPatchOutX = 64;
constexpr int kPatchHomeX = 38;
constexpr int kPatchY = 2;

struct ArtSet {
    platform::PaletteImage gators;      // facing right, running out
    platform::PaletteImage gatorsBack;  // facing left, running home
    platform::PaletteImage markings;
    platform::IconImage vell;         // the program's icon
    platform::IconImage exclamation;  // the platform's stock IDI_EXCLAMATION
    platform::IconImage hand;         // the platform's stock IDI_HAND
};

// Reads gator.txt, markings.txt and icons.txt from artDir and builds every image. On a fault in
// the sources (unknown colour key, a layer outside its frame, a missing block) returns nothing
// and sets *error to a message naming the file and line.
std::optional<ArtSet> BuildArt(const std::string& artDir, std::string* error);

// The files the art becomes, with their paths relative to the source tree's root.
struct OutputFile {
    std::string path;
    std::vector<uint8_t> bytes;
};
std::vector<OutputFile> EncodeArt(const ArtSet& art);

// Pictures to judge the art by: five lanes of racers showing every frame side by side, running
// out and running home, with their patches and the track lines; and all 32 racers standing.
platform::PaletteImage RaceScene(const ArtSet& art);
platform::PaletteImage RosterScene(const ArtSet& art);
// An icon on a grey ground, so that its mask shows.
platform::PaletteImage IconPreview(const platform::IconImage& icon);

// Writes an image as an RGB PNG, each pixel enlarged to scale x scale.
bool WritePng(const std::string& path, const platform::PaletteImage& image, int scale,
              std::string* error);

}  // namespace sprites
