// The 4-bit BMP and ICO codec: files built here byte by byte (independently of the encoder)
// decode to the right pixels, the encoder's output has the documented layout, and damaged files
// are refused with a message instead of being read out of bounds.
#include "platform/formats/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::DecodeBmp;
using platform::DecodeIco;
using platform::EncodeBmp;
using platform::EncodeIco;
using platform::IconImage;
using platform::PaletteImage;

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(int v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = uint8_t(v >> (8 * i));
        }
    }
};

// Describes a hand-made BMP file; the defaults give a valid 3 x 2 bottom-up image.
struct BmpLayout {
    uint32_t headerSize = 40;
    int32_t width = 3, height = 2;
    int bitCount = 4;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    int planes = 1;
    int offsetDelta = 0;  // added to the correct pixel offset
};

// Palette entry i of the hand-made files: distinct values in every channel.
uint32_t TestRgb(int i) {
    return uint32_t(0x10 * i) << 16 | uint32_t(0xFF - 0x11 * i) << 8 | uint32_t(i * 7);
}

// Pixel (x, y) of the hand-made images, y = 0 the top row.
uint8_t TestPixel(int x, int y) {
    return uint8_t((x * 5 + y * 3 + 1) % 16);
}

std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
    bool core = s.headerSize == 12;
    int entries = core ? 16 : (s.colorsUsed == 0 ? 16 : int(s.colorsUsed));
    int entrySize = core ? 3 : 4;
    int64_t absHeight = s.height < 0 ? -int64_t(s.height) : s.height;
    uint32_t rowBytes = ((uint32_t(s.width) * 4 + 31) / 32) * 4;
    uint32_t offset = 14 + s.headerSize + uint32_t(entries * entrySize) + s.offsetDelta;
    Bytes f;
    f.u8('B').u8('M').u32(0).u16(0).u16(0).u32(offset);
    if (core) {
        f.u32(12).u16(s.width).u16(s.height).u16(s.planes).u16(s.bitCount);
    } else {
        f.u32(s.headerSize).u32(uint32_t(s.width)).u32(uint32_t(s.height)).u16(s.planes);
        f.u16(s.bitCount).u32(s.compression).u32(0).u32(2835).u32(2835).u32(s.colorsUsed).u32(0);
        while (f.b.size() < 14 + s.headerSize) {
            f.u8(0);
        }
    }
    for (int i = 0; i < entries; ++i) {
        uint32_t rgb = TestRgb(i);
        f.u8(rgb & 0xFF).u8((rgb >> 8) & 0xFF).u8((rgb >> 16) & 0xFF);
        if (!core) {
            f.u8(0);
        }
    }
    while (f.b.size() < offset) {
        f.u8(0);
    }
    // Only small images get their pixels; the huge ones are there to be refused.
    for (int row = 0; row < absHeight && absHeight <= 64 && s.width <= 64; ++row) {
        int y = s.height < 0 ? row : int(absHeight) - 1 - row;
        for (uint32_t i = 0; i < rowBytes; ++i) {
            int x = int(i) * 2;
            int hi = x < s.width ? TestPixel(x, y) : 0;
            int lo = x + 1 < s.width ? TestPixel(x + 1, y) : 0;
            f.u8(hi << 4 | lo);
        }
    }
    f.put32(2, uint32_t(f.b.size()));
    return f.b;
}

void ExpectTestImage(const PaletteImage& image, int width, int height, int paletteEntries) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.pixels.size(), size_t(width * height));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(image.palette[i], i < paletteEntries ? TestRgb(i) : 0u) << "palette " << i;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(image.at(x, y), TestPixel(x, y)) << "pixel " << x << "," << y;
        }
    }
}

TEST(BmpDecode, ReadsEveryHeaderFormAndRowOrder) {
    // name, layout, palette entries expected to be read
    struct Case {
        const char* name;
        BmpLayout layout;
        int entries;
    };
    const Case cases[] = {
        {"info header, bottom-up, odd width", {40, 3, 2}, 16},
        {"info header, top-down", {40, 5, -3}, 16},
        {"core header", {12, 7, 4}, 16},
        {"row exactly one word", {40, 8, 2}, 16},
        {"row one nibble past a word", {40, 9, 3}, 16},
        {"six palette entries used", {40, 4, 4, 4, 0, 6}, 6},
        {"V5 header (124 bytes)", {124, 6, 2}, 16},
        {"gap before the pixels", {40, 3, 2, 4, 0, 0, 1, 10}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = MakeBmp(c.layout);
        std::string error;
        auto image = DecodeBmp(file.data(), file.size(), &error);
        ASSERT_TRUE(image.has_value()) << error;
        int h = c.layout.height < 0 ? -c.layout.height : c.layout.height;
        ExpectTestImage(*image, c.layout.width, h, c.entries);
    }
}

TEST(BmpDecode, RefusesDamagedFilesWithAMessage) {
    // name, file, a word the message must contain
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* word;
    };
    std::vector<uint8_t> badSignature = MakeBmp({});
    badSignature[1] = 'A';
    std::vector<uint8_t> shortPixels = MakeBmp({});
    shortPixels.pop_back();
    const Case cases[] = {
        {"empty", {}, "short"},
        {"bad signature", badSignature, "BM"},
        {"8 bits per pixel", MakeBmp({40, 3, 2, 8}), "4-bit"},
        {"1 bit per pixel, core header", MakeBmp({12, 3, 2, 1}), "4-bit"},
        {"run-length compressed", MakeBmp({40, 3, 2, 4, 2}), "compress"},
        {"header size 20", MakeBmp({20, 3, 2}), "header size"},
        {"17 palette entries", MakeBmp({40, 3, 2, 4, 0, 17}), "palette"},
        {"two planes", MakeBmp({40, 3, 2, 4, 0, 0, 2}), "planes"},
        {"width 0", MakeBmp({40, 0, 2}), "width"},
        {"negative width", MakeBmp({40, -3, 2}), "width"},
        {"height 0", MakeBmp({40, 3, 0}), "height"},
        {"most negative height", MakeBmp({40, 3, INT32_MIN}), "height"},
        {"huge width", MakeBmp({40, 1 << 20, 1}), "width"},
        {"pixel offset inside the palette", MakeBmp({40, 3, 2, 4, 0, 0, 1, -4}), "offset"},
        {"pixel data one byte short", shortPixels, "pixel"},
        {"huge image, no pixels", MakeBmp({40, 16000, 16000}), "pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto image = DecodeBmp(c.file.data(), c.file.size(), &error);
        EXPECT_FALSE(image.has_value());
        EXPECT_NE(error.find(c.word), std::string::npos) << "message: " << error;
    }
}

TEST(BmpDecode, EveryTruncationOfAValidFileIsRefused) {
    std::vector<uint8_t> file = MakeBmp({40, 5, 3});
    for (size_t n = 0; n < file.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizers see any read past its end.
        std::vector<uint8_t> part(file.begin(), file.begin() + n);
        std::string error;
        EXPECT_FALSE(DecodeBmp(part.data(), part.size(), &error).has_value()) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

PaletteImage MakeImage(int width, int height) {
    PaletteImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < 16; ++i) {
        image.palette[i] = TestRgb(i);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels.push_back(TestPixel(x, y));
        }
    }
    return image;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST(BmpEncode, WritesTheStandardLayoutBottomUp) {
    PaletteImage image = MakeImage(3, 2);
    std::vector<uint8_t> file = EncodeBmp(image);
    // 14 + 40 + 64 bytes of headers and palette, then two rows of 4 bytes.
    ASSERT_EQ(file.size(), 126u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), 126u);
    EXPECT_EQ(Le32(file, 10), 118u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), 3u);
    EXPECT_EQ(Le32(file, 22), 2u);  // positive: bottom-up
    EXPECT_EQ(file[28], 4);
    EXPECT_EQ(Le32(file, 30), 0u);
    EXPECT_EQ(Le32(file, 34), 8u);
    // Palette entry 5 as blue, green, red, 0.
    uint32_t rgb5 = TestRgb(5);
    EXPECT_EQ(file[54 + 20], rgb5 & 0xFF);
    EXPECT_EQ(file[54 + 21], (rgb5 >> 8) & 0xFF);
    EXPECT_EQ(file[54 + 22], rgb5 >> 16);
    EXPECT_EQ(file[54 + 23], 0);
    // The first stored row is the bottom one (y = 1), high nibble first, padding zero.
    const uint8_t rows[8] = {
        uint8_t(TestPixel(0, 1) << 4 | TestPixel(1, 1)), uint8_t(TestPixel(2, 1) << 4), 0, 0,
        uint8_t(TestPixel(0, 0) << 4 | TestPixel(1, 0)), uint8_t(TestPixel(2, 0) << 4), 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(file[118 + i], rows[i]) << "pixel byte " << i;
    }
}

TEST(BmpEncode, RoundTripsEverySizeNearAWordBoundary) {
    for (int width = 1; width <= 17; ++width) {
        for (int height : {1, 2, 5}) {
            PaletteImage image = MakeImage(width, height);
            std::vector<uint8_t> file = EncodeBmp(image);
            std::string error;
            auto back = DecodeBmp(file.data(), file.size(), &error);
            ASSERT_TRUE(back.has_value()) << width << "x" << height << ": " << error;
            EXPECT_EQ(back->width, width);
            EXPECT_EQ(back->height, height);
            EXPECT_EQ(back->palette, image.palette);
            EXPECT_EQ(back->pixels, image.pixels) << width << "x" << height;
        }
    }
}

// The mask of the test icons: a ring-shaped opaque region, transparent elsewhere.
IconImage MakeIcon(int side) {
    IconImage icon;
    icon.colour = MakeImage(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int dx = 2 * x - side + 1, dy = 2 * y - side + 1;
            int d = dx * dx + dy * dy;
            bool opaque = d < side * side && d > side * side / 4;
            icon.mask.push_back(opaque ? 0 : 1);
        }
    }
    return icon;
}

TEST(IcoCodec, RoundTripsAnIconWithItsMask) {
    for (int side : {32, 16, 12}) {
        IconImage icon = MakeIcon(side);
        std::vector<uint8_t> file = EncodeIco(icon);
        std::string error;
        auto back = DecodeIco(file.data(), file.size(), &error);
        ASSERT_TRUE(back.has_value()) << side << ": " << error;
        EXPECT_EQ(back->colour.width, side);
        EXPECT_EQ(back->colour.height, side);
        EXPECT_EQ(back->colour.palette, icon.colour.palette);
        EXPECT_EQ(back->colour.pixels, icon.colour.pixels) << side;
        EXPECT_EQ(back->mask, icon.mask) << side;
    }
}

TEST(IcoCodec, WritesDirectoryDoubledHeightAndBottomUpMask) {
    IconImage icon = MakeIcon(32);
    // Mark one transparent pixel at the top-left and one opaque pixel at the bottom-right.
    icon.mask[0] = 1;
    icon.mask[32 * 32 - 1] = 0;
    icon.mask[32 * 31 + 31 - 8] = 1;
    std::vector<uint8_t> file = EncodeIco(icon);
    // 6 + 16 + 40 + 64 + 512 colour bytes + 128 mask bytes.
    ASSERT_EQ(file.size(), 766u);
    EXPECT_EQ(file[2], 1);  // type icon
    EXPECT_EQ(file[4], 1);  // one image
    EXPECT_EQ(file[6], 32);
    EXPECT_EQ(file[7], 32);
    EXPECT_EQ(file[8], 16);
    EXPECT_EQ(file[12], 4);  // bits per pixel
    EXPECT_EQ(Le32(file, 14), 744u);
    EXPECT_EQ(Le32(file, 18), 22u);
    EXPECT_EQ(Le32(file, 22 + 8), 64u);  // colour image and mask together
    size_t mask = 22 + 40 + 64 + 512;
    // The first mask row stored is the bottom row: x 23 set, x 31 clear.
    EXPECT_EQ(file[mask + 2] & 0x01, 0x01);
    EXPECT_EQ(file[mask + 3] & 0x01, 0x00);
    // The last stored row is the top row: x 0 is the high bit of its first byte.
    EXPECT_EQ(file[mask + 31 * 4] & 0x80, 0x80);
}

TEST(IcoCodec, RefusesDamagedFilesWithAMessage) {
    std::vector<uint8_t> good = EncodeIco(MakeIcon(32));
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = good;
        f[at] = value;
        return f;
    };
    // name, file, a word the message must contain
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* word;
    };
    const Case cases[] = {
        {"empty", {}, "short"},
        {"cursor type", with(2, 2), "not an icon"},
        {"no images", with(4, 0), "no images"},
        {"directory for 65281 images", with(5, 0xFF), "truncated icon directory"},
        {"image offset past the end", with(18 + 1, 0x10), "outside"},
        {"8 bits per pixel", with(22 + 14, 8), "4-bit"},
        {"odd stored height", with(22 + 8, 63), "height"},
        {"directory width differs", with(6, 16), "directory size"},
        {"image too short for the mask", with(14, 0xBC), "mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto icon = DecodeIco(c.file.data(), c.file.size(), &error);
        EXPECT_FALSE(icon.has_value());
        EXPECT_NE(error.find(c.word), std::string::npos) << "message: " << error;
    }
}

TEST(IcoCodec, EveryTruncationOfAValidFileIsRefused) {
    std::vector<uint8_t> file = EncodeIco(MakeIcon(12));
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> part(file.begin(), file.begin() + n);
        std::string error;
        EXPECT_FALSE(DecodeIco(part.data(), part.size(), &error).has_value()) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

}  // namespace
