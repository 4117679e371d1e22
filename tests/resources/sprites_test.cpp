// The sprite sheets and icons as committed: every layout rule the race step and the boards rely
// on (palette, sizes, black tail columns, snout at the frame's edge, spacer rows, the mirrored
// sheets, the patches' black tail pixels), the animation's structure, and that the files are
// exactly what the generator makes from resources/art now.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/formats/bmp.h"
#include "tools/sprites/sprite_art.h"

namespace {

using platform::PaletteImage;

const std::string kRoot = FENDASH_SOURCE_DIR;

// The shared 16-colour palette, 0x00RRGGBB, as the data documents give it.
constexpr uint32_t kExpectedPalette[16] = {
    0x000000, 0xBF0000, 0x00BF00, 0xBFBF00, 0x0000BF, 0xBF00BF, 0x00BFBF, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
constexpr uint8_t kBlack = 0, kDarkRed = 1, kDarkGreen = 2, kDarkYellow = 3, kDarkBlue = 4,
                  kDarkMagenta = 5, kDarkCyan = 6, kLightGrey = 7, kDarkGrey = 8, kRed = 9,
                  kGreen = 10, kYellow = 11, kBlue = 12, kMagenta = 13, kCyan = 14, kWhite = 15;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Sheets {
    PaletteImage gators, back, markings;
};

// Decodes the three committed sheets, checking their raw headers on the way: 40-byte info
// header, 4 bits per pixel, uncompressed.
const Sheets& Committed() {
    static const Sheets sheets = [] {
        Sheets s;
        struct Entry {
            const char* file;
            PaletteImage* image;
        };
        for (const Entry& e :
             {Entry{"The_Gators.bmp", &s.gators}, Entry{"The_Gators_Back.bmp", &s.back},
              Entry{"The_Markings.bmp", &s.markings}}) {
            std::vector<uint8_t> bytes = ReadFile(kRoot + "/resources/" + e.file);
            EXPECT_GE(bytes.size(), 54u) << e.file;
            if (bytes.size() >= 54) {
                EXPECT_EQ(bytes[14], 40) << e.file;
                EXPECT_EQ(bytes[28] | bytes[29] << 8, 4) << e.file << ": bits per pixel";
                EXPECT_EQ(bytes[30] | bytes[31] | bytes[32] | bytes[33], 0) << e.file;
            }
            std::string error;
            auto image = platform::DecodeBmp(bytes.data(), bytes.size(), &error);
            EXPECT_TRUE(image.has_value()) << e.file << ": " << error;
            if (image) {
                *e.image = *image;
            }
        }
        return s;
    }();
    return sheets;
}

constexpr int kFrameW = 117, kFrameH = 18, kStride = 19, kFrames = 6;

bool ColumnBlack(const PaletteImage& sheet, int frame, int x) {
    for (int y = 0; y < kFrameH; ++y) {
        if (sheet.at(x, frame * kStride + y) != kBlack) {
            return false;
        }
    }
    return true;
}

TEST(SpriteSheets, PaletteAndSizes) {
    const Sheets& s = Committed();
    // sheet, width, height
    struct Case {
        const char* name;
        const PaletteImage* image;
        int width, height;
    };
    for (const Case& c :
         {Case{"The_Gators", &s.gators, 234, 114}, Case{"The_Gators_Back", &s.back, 234, 114},
          Case{"The_Markings", &s.markings, 28, 352}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.image->width, c.width);
        EXPECT_EQ(c.image->height, c.height);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(c.image->palette[i], kExpectedPalette[i]) << "palette entry " << i;
        }
    }
}

TEST(SpriteSheets, TailColumnsSnoutAndSpacerInEveryFrame) {
    const Sheets& s = Committed();
    ASSERT_EQ(s.gators.width, 234);
    ASSERT_EQ(s.back.width, 234);
    // sheet, first and last black tail column, the column the snout touches
    struct Case {
        const char* name;
        const PaletteImage* sheet;
        int tailFrom, tailTo, snout;
    };
    for (const Case& c : {Case{"out", &s.gators, 0, 4, 116}, Case{"home", &s.back, 112, 116, 0}}) {
        for (int k = 0; k < kFrames; ++k) {
            SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(k));
            for (int x = c.tailFrom; x <= c.tailTo; ++x) {
                EXPECT_TRUE(ColumnBlack(*c.sheet, k, x)) << "tail column " << x;
            }
            EXPECT_FALSE(ColumnBlack(*c.sheet, k, c.snout)) << "the snout misses its column";
            for (int x = 0; x < kFrameW; ++x) {
                EXPECT_EQ(c.sheet->at(x, k * kStride + kFrameH), kBlack) << "spacer at x " << x;
            }
        }
    }
}

TEST(SpriteSheets, BackSheetMirrorsTheOutwardOne) {
    const Sheets& s = Committed();
    ASSERT_EQ(s.gators.height, 114);
    ASSERT_EQ(s.back.height, 114);
    int mismatches = 0;
    for (int y = 0; y < 114; ++y) {
        for (int x = 0; x < kFrameW; ++x) {
            if (s.back.at(x, y) != s.gators.at(kFrameW - 1 - x, y)) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SpriteSheets, SilhouettesCoverEveryFrame) {
    const Sheets& s = Committed();
    ASSERT_EQ(s.gators.width, 234);
    ASSERT_EQ(s.back.width, 234);
    for (const PaletteImage* sheet : {&s.gators, &s.back}) {
        for (int y = 0; y < 114; ++y) {
            for (int x = 0; x < kFrameW; ++x) {
                uint8_t frame = sheet->at(x, y), shadow = sheet->at(kFrameW + x, y);
                ASSERT_TRUE(shadow == kBlack || shadow == kWhite) << x << "," << y;
                if (frame != kBlack) {
                    ASSERT_EQ(shadow, kBlack) << x << "," << y;
                }
            }
        }
        // The ground around each animal is white: the corners of every frame's silhouette.
        for (int k = 0; k < kFrames; ++k) {
            EXPECT_EQ(sheet->at(kFrameW, k * kStride), kWhite);
            EXPECT_EQ(sheet->at(2 * kFrameW - 1, k * kStride + kFrameH - 1), kWhite);
        }
    }
}

// The patch is laid opaque at columns 64..77 (out) or 38..51 (home), rows 2..12: the body must
// be there on both sides of it, or the patch would float off the animal's back. The body is
// read from the silhouette, which also covers the black scale marks inside the outline.
TEST(SpriteSheets, TorsoSurroundsThePatchBothWays) {
    const Sheets& s = Committed();
    ASSERT_EQ(s.gators.width, 234);
    // sheet, the column just before and just after the patch
    struct Case {
        const char* name;
        const PaletteImage* sheet;
        int before, after;
    };
    for (const Case& c : {Case{"out", &s.gators, 63, 78}, Case{"home", &s.back, 37, 52}}) {
        for (int k = 0; k < kFrames; ++k) {
            for (int y = 3; y <= 12; ++y) {
                EXPECT_EQ(c.sheet->at(kFrameW + c.before, k * kStride + y), kBlack)
                    << c.name << " frame " << k << " row " << y;
                EXPECT_EQ(c.sheet->at(kFrameW + c.after, k * kStride + y), kBlack)
                    << c.name << " frame " << k << " row " << y;
            }
        }
    }
}

int CountRed(const PaletteImage& sheet, int frame) {
    int n = 0;
    for (int y = 0; y < kFrameH; ++y) {
        for (int x = 0; x < kFrameW; ++x) {
            uint8_t c = sheet.at(x, frame * kStride + y);
            n += (c == kDarkRed || c == kRed) ? 1 : 0;
        }
    }
    return n;
}

bool SameRows(const PaletteImage& sheet, int a, int b, int fromRow, int toRow) {
    for (int y = fromRow; y <= toRow; ++y) {
        for (int x = 0; x < kFrameW; ++x) {
            if (sheet.at(x, a * kStride + y) != sheet.at(x, b * kStride + y)) {
                return false;
            }
        }
    }
    return true;
}

// Frames 0-2 walk with the jaws shut; 3-5 repeat the leg positions while the jaws open, stand
// wide open and close, showing the red mouth.
TEST(SpriteSheets, WalkingAndSnappingCycles) {
    const PaletteImage& g = Committed().gators;
    ASSERT_EQ(g.width, 234);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(CountRed(g, k), 0) << "frame " << k << " shows red with its jaws shut";
        EXPECT_GT(CountRed(g, k + 3), 0) << "frame " << k + 3 << " shows no mouth";
        // The legs (the bottom rows, left of the head) match between k and k + 3.
        for (int y = 14; y < kFrameH; ++y) {
            for (int x = 0; x < 90; ++x) {
                ASSERT_EQ(g.at(x, k * kStride + y), g.at(x, (k + 3) * kStride + y))
                    << "legs of frames " << k << " and " << k + 3 << " at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(CountRed(g, 4), CountRed(g, 3)) << "the wide-open frame should show most mouth";
    EXPECT_GT(CountRed(g, 4), CountRed(g, 5));
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}}) {
        EXPECT_FALSE(SameRows(g, a, b, 13, kFrameH - 1))
            << "frames " << a << " and " << b << " have the same legs";
    }
}

// racer, the colours its patch is made of (the two black tail pixels aside), and the colour
// that must cover the most pixels (its ground), or -1 where two colours share it evenly.
struct PatchCase {
    int racer;
    std::set<uint8_t> colours;
    int ground;
};
const PatchCase kPatches[] = {
    {0, {kDarkGreen}, kDarkGreen},
    {1, {kRed, kYellow}, kRed},                  // yellow tartan
    {2, {kCyan, kDarkBlue}, kCyan},              // dark blue spots
    {3, {kYellow, kDarkGrey}, kYellow},          // a dark grey X
    {4, {kDarkCyan, kGreen}, kDarkCyan},         // green speckles
    {5, {kBlue, kMagenta}, kBlue},               // magenta pinstripes across the middle
    {6, {kLightGrey, kBlack}, -1},               // a black hourglass
    {7, {kGreen}, kGreen},                       //
    {8, {kDarkRed, kDarkYellow}, -1},            // quartered
    {9, {kYellow, kMagenta}, -1},                // diagonal stripes
    {10, {kRed, kDarkMagenta}, -1},              // upright stripes
    {11, {kCyan, kBlue}, kCyan},                 // a blue band
    {12, {kWhite, kRed}, -1},                    // quartered
    {13, {kWhite}, kWhite},                      //
    {14, {kYellow, kBlack}, -1},                 // diagonal stripes
    {15, {kRed}, kRed},                          //
    {16, {kCyan}, kCyan},                        //
    {17, {kWhite, kBlack}, kWhite},              // a small black figure
    {18, {kBlack, kWhite}, kBlack},              // a white border
    {19, {kYellow}, kYellow},                    //
    {20, {kDarkBlue}, kDarkBlue},                //
    {21, {kMagenta}, kMagenta},                  //
    {22, {kDarkGrey}, kDarkGrey},                //
    {23, {kLightGrey}, kLightGrey},              //
    {24, {kDarkRed}, kDarkRed},                  //
    {25, {kBlue, kWhite}, -1},                   // one-pixel checks
    {26, {kRed, kWhite}, -1},                    // checks
    {27, {kWhite, kDarkGrey}, kWhite},           // a dark grey lattice
    {28, {kGreen, kWhite}, -1},                  // checks
    {29, {kDarkCyan, kRed, kWhite}, kDarkCyan},  // an upright striped bar
    {30, {kBlue, kDarkRed}, -1},                 // a dark red disc
    {31, {kDarkYellow, kBlack}, kDarkYellow},    // a black stripe across
};

TEST(Markings, EachPatchHasItsColoursTailPixelsAndMirror) {
    const PaletteImage& m = Committed().markings;
    ASSERT_EQ(m.width, 28);
    ASSERT_EQ(m.height, 352);
    for (const PatchCase& c : kPatches) {
        SCOPED_TRACE("racer " + std::to_string(c.racer));
        int top = c.racer * 11;
        EXPECT_EQ(m.at(0, top + 10), kBlack);
        EXPECT_EQ(m.at(1, top + 10), kBlack);
        EXPECT_EQ(m.at(26, top + 10), kBlack);
        EXPECT_EQ(m.at(27, top + 10), kBlack);
        int count[16] = {};
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 14; ++x) {
                EXPECT_EQ(m.at(27 - x, top + y), m.at(x, top + y)) << "mirror at " << x << "," << y;
                if (!(y == 10 && x < 2)) {
                    ++count[m.at(x, top + y)];
                }
            }
        }
        std::set<uint8_t> used;
        int most = 0;
        for (int i = 0; i < 16; ++i) {
            if (count[i]) {
                used.insert(uint8_t(i));
            }
            most = count[i] > count[most] ? i : most;
        }
        EXPECT_EQ(used, c.colours);
        if (c.ground >= 0) {
            EXPECT_EQ(most, c.ground);
        }
    }
}

TEST(Markings, NoTwoRacersLookAlike) {
    const PaletteImage& m = Committed().markings;
    ASSERT_EQ(m.height, 352);
    for (int a = 0; a < 32; ++a) {
        for (int b = a + 1; b < 32; ++b) {
            int differ = 0;
            for (int y = 0; y < 11; ++y) {
                for (int x = 0; x < 14; ++x) {
                    differ += m.at(x, a * 11 + y) != m.at(x, b * 11 + y) ? 1 : 0;
                }
            }
            // A handful of pixels would not tell two racers apart on the screen; the smallest
            // real difference, white against white with a small figure, is larger.
            EXPECT_GT(differ, 10) << "racers " << a << " and " << b;
        }
    }
}

TEST(Icons, ThirtyTwoSquareSixteenColoursWithAMask) {
    for (const char* file : {"resources/vell.ico", "platform/resources/icons/exclamation.ico",
                             "platform/resources/icons/hand.ico"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = ReadFile(kRoot + "/" + file);
        std::string error;
        auto icon = platform::DecodeIco(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(icon.has_value()) << error;
        ASSERT_EQ(icon->colour.width, 32);
        ASSERT_EQ(icon->colour.height, 32);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(icon->colour.palette[i], kExpectedPalette[i]);
        }
        int opaque = 0;
        for (size_t i = 0; i < icon->mask.size(); ++i) {
            if (icon->mask[i]) {
                // Transparent pixels must leave the screen alone when drawn AND then XOR.
                EXPECT_EQ(icon->colour.pixels[i], kBlack) << "pixel " << i;
            } else {
                ++opaque;
            }
        }
        EXPECT_GT(opaque, 200);
        EXPECT_LT(opaque, 32 * 32);
    }
}

// The committed files are exactly what the generator makes from the art sources now; after
// editing resources/art, run the fendash_sprites_update target.
TEST(Generator, CommittedFilesMatchTheArtSources) {
    std::string error;
    auto art = sprites::BuildArt(kRoot + "/resources/art", &error);
    ASSERT_TRUE(art.has_value()) << error;
    std::vector<sprites::OutputFile> files = sprites::EncodeArt(*art);
    EXPECT_EQ(files.size(), 6u);
    for (const sprites::OutputFile& f : files) {
        EXPECT_TRUE(ReadFile(kRoot + "/" + f.path) == f.bytes)
            << f.path << " differs from the generator's output; run fendash_sprites_update";
    }
    // Previews to look at, next to the other test pictures.
    std::string out = FENDASH_TEST_OUTPUT;
    EXPECT_TRUE(
        sprites::WritePng(out + "/sprites_race_4x.png", sprites::RaceScene(*art), 4, &error))
        << error;
    EXPECT_TRUE(
        sprites::WritePng(out + "/sprites_roster_2x.png", sprites::RosterScene(*art), 2, &error))
        << error;
}

TEST(Generator, RefusesFaultyArtWithTheLine) {
    std::string dir = std::string(FENDASH_TEST_OUTPUT) + "/faulty-art";
    std::filesystem::create_directories(dir);
    // gator.txt contents, a word the message must contain
    struct Case {
        const char* gator;
        const char* word;
    };
    const Case cases[] = {
        {"[body]\nggQ\n", ":2: unknown colour key 'Q'"},
        {"[body 116 0]\ngg\nframe 0 = body\n", "outside"},
        {"[body]\ng\nframe 0 = body\nframe 0 = body\n", "twice"},
        {"[body]\ng\nframe 0 = body head\n", "missing layer \"head\""},
        {"[body]\ng\nframe 0 = body\n", "no recipe for frame 1"},
        {"ggg\n", "outside a block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gator);
        std::ofstream(dir + "/gator.txt") << c.gator;
        std::string error;
        EXPECT_FALSE(sprites::BuildArt(dir, &error).has_value());
        EXPECT_NE(error.find(c.word), std::string::npos) << "message: " << error;
    }
}

}  // namespace
