// The PNG codec: pictures come back pixel for pixel (with their opacity when written with it),
// each row's filter is undone whatever it is, and damaged or unsupported files are refused with
// a reason.
#include "platform/formats/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::DecodePng;
using platform::EncodePng;

struct Picture {
    const char* name;
    int width, height;
    std::vector<uint32_t> pixels;
};

std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    pictures.push_back({"one black pixel", 1, 1, {0}});
    pictures.push_back(
        {"channels apart", 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFEFDFC, 0x808080}});
    // Noise makes every filter the best somewhere; stripes and flat runs favour Sub and Up.
    Picture noise{"noise", 61, 37, {}};
    std::mt19937 random(7);
    for (int i = 0; i < 61 * 37; ++i)
        noise.pixels.push_back(random() & 0xFFFFFF);
    pictures.push_back(noise);
    Picture board{"board", 320, 24, {}};
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 320; ++x)
            board.pixels.push_back(y % 8 == 0 ? 0xFFFFFF : x < 40 ? 0x00BF00 : (x / 8) * 0x010101);
    pictures.push_back(board);
    return pictures;
}

TEST(Png, PicturesComeBackPixelForPixel) {
    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        std::vector<uint32_t> tagged = picture.pixels;
        for (uint32_t& p : tagged)
            p |= 0x5A000000;  // the top byte is not part of the colour
        std::vector<uint8_t> png = EncodePng(tagged.data(), picture.width, picture.height);
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(EncodePng(picture.pixels.data(), picture.width, picture.height), png);
        std::string error;
        std::optional<platform::RgbImage> image = DecodePng(png.data(), png.size(), &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, picture.width);
        EXPECT_EQ(image->height, picture.height);
        EXPECT_EQ(image->pixels, picture.pixels);
        // With alpha the top byte is each pixel's opacity, read back as it was.
        png = EncodePng(tagged.data(), picture.width, picture.height, true);
        image = DecodePng(png.data(), png.size(), &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixels, tagged);
    }
}

TEST(Png, FlatPicturesAreSmall) {
    std::vector<uint32_t> black(640 * 480, 0);
    EXPECT_LT(EncodePng(black.data(), 640, 480).size(), 2000u);
}

// A committed picture written by another PNG writer, with filters of its own choosing.
TEST(Png, ReadsAnotherWritersFile) {
    std::ifstream in(std::string(FENDASH_SOURCE_DIR) + "/tests/golden/race.png", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty());
    std::string error;
    std::optional<platform::RgbImage> image = DecodePng(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_EQ(image->pixels[0] & 0xFFFFFF, 0u) << "the saver's black";
    // Written back and read again it is the same picture.
    std::vector<uint32_t> colours = image->pixels;
    for (uint32_t& p : colours)
        p &= 0xFFFFFF;
    std::vector<uint8_t> again = EncodePng(colours.data(), 640, 480);
    std::optional<platform::RgbImage> reread = DecodePng(again.data(), again.size(), &error);
    ASSERT_TRUE(reread) << error;
    EXPECT_EQ(reread->pixels, colours);
}

TEST(Png, DamagedAndUnsupportedFilesAreRefused) {
    const uint32_t pixels[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const std::vector<uint8_t> good = EncodePng(pixels, 2, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // a part of the message
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not a PNG"});
    cases.push_back({"not a PNG", std::vector<uint8_t>(good.size(), 'x'), "not a PNG"});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 20), "end"});
    std::vector<uint8_t> flipped = good;
    flipped[40] ^= 0x01;  // inside the image data: its CRC no longer matches
    cases.push_back({"a flipped bit", flipped, "CRC"});
    std::vector<uint8_t> deep = good;
    deep[24] = 16;  // 16 bits a channel, with the header's CRC made right again
    uint32_t crc = 0;
    {
        // CRC-32 of "IHDR" and its 13 bytes, as the file stores it.
        uint32_t table[256];
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        crc = 0xFFFFFFFFu;
        for (size_t i = 12; i < 12 + 17; ++i)
            crc = table[(crc ^ deep[i]) & 0xFF] ^ (crc >> 8);
        crc ^= 0xFFFFFFFFu;
    }
    deep[29] = uint8_t(crc >> 24);
    deep[30] = uint8_t(crc >> 16);
    deep[31] = uint8_t(crc >> 8);
    deep[32] = uint8_t(crc);
    cases.push_back({"16-bit", deep, "8-bit"});
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_TRUE(DecodePng(good.data(), good.size(), &error)) << error;
}

}  // namespace
