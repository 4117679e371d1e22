// The icon at every size: the icon file holds the 16-colour original as it was and the same
// art at 16, 32, 48 and 256 pixels, each pixel one of the original's beneath it (whole
// multiples: every original pixel a uniform block), transparent exactly where the original is;
// the PNGs for the desktop hold the same pixels; and the tool refuses a damaged icon.
#include "tools/icons/icon_set.h"

#include <gtest/gtest.h>
#ifdef FENDASH_ICONS_TOOL
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/formats/png.h"

namespace {

using platform::IconImage;

// Checks the scaled art, the written icon file and the command-line tool against one source icon,
// decoded once and shared. The first test compares Scaled with the source pixels; the later ones
// take Scaled as their expected result, so they rest on it. The file test reads the directory and
// bitmaps byte by byte and uses the platform's decoders for the PNG and the 16-colour entry. The
// tool test is compiled only when FENDASH_ICONS_TOOL is defined, and works in a temporary
// directory.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const IconImage& Original() {
    // Decoded on first use and kept for the run. If decoding fails, the failure is recorded in the
    // test that asked first, and the empty image then fails the size checks before any of its
    // pixels is indexed there.
    static const IconImage icon = [] {
        const std::vector<uint8_t> bytes = ReadFile(FENDASH_SOURCE_DIR "/resources/vell.ico");
        std::string error;
        std::optional<IconImage> decoded = platform::DecodeIco(bytes.data(), bytes.size(), &error);
        EXPECT_TRUE(decoded) << error;
        return decoded.value_or(IconImage{});
    }();
    return icon;
}

// The original's pixel as 0xAARRGGBB: 0 where its mask is set.
uint32_t OriginalAt(int x, int y) {
    const IconImage& icon = Original();
    const size_t at = size_t(y) * size_t(icon.colour.width) + size_t(x);
    // An unmasked pixel gets full alpha, so palette colour 0x112233 becomes 0xFF112233 and opaque
    // black stays distinct from transparent 0.
    return icon.mask[at] ? 0 : 0xFF000000 | icon.colour.palette[icon.colour.pixels[at]];
}

// Lowest byte first: 28 00 00 00 in hex reads as 40. The caller must make sure that four bytes
// exist at the offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST(IconSizes, EachSizeIsTheOriginalsArt) {
    // The coordinate sums below use 32 as a fixed number, so any other source size has to stop the
    // test here.
    ASSERT_EQ(Original().colour.width, 32);
    ASSERT_EQ(Original().colour.height, 32);
    for (int side : icons::kSides) {
        SCOPED_TRACE(side);
        const std::vector<uint32_t> pixels = icons::Scaled(Original(), side);
        ASSERT_EQ(pixels.size(), size_t(side) * size_t(side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // The original pixels this image pixel covers, at least partly.
                const int x0 = x * 32 / side, x1 = ((x + 1) * 32 + side - 1) / side;
                // The start rounds down and the end, which is exclusive, rounds up. At side 48,
                // pixel 1 runs from 32 / 48 = 0 to (64 + 47) / 48 = 2, covering source pixels 0
                // and 1; at side 16 it covers 2 and 3.
                const int y0 = y * 32 / side, y1 = ((y + 1) * 32 + side - 1) / side;
                const uint32_t p = pixels[size_t(y) * size_t(side) + size_t(x)];
                bool found = false;
                // Any covered source pixel will do, since a size that is no multiple of 32 has to
                // choose one. A blended colour fails unless it happens to equal one of them.
                for (int sy = y0; sy < y1 && !found; ++sy)
                    for (int sx = x0; sx < x1 && !found; ++sx)
                        found = OriginalAt(sx, sy) == p;
                ASSERT_TRUE(found) << "pixel " << x << "," << y << " is " << std::hex << p;
                // At a multiple of 32 just one source pixel lies beneath, so the choice is fixed:
                // at side 256, columns 8 to 15 must all show source column 1.
                if (side % 32 == 0) {
                    EXPECT_EQ(p, OriginalAt(x * 32 / side, y * 32 / side)) << x << "," << y;
                }
            }
        }
    }
}

TEST(IconSizes, TheIconFileHoldsTheOriginalAndTheFourSizes) {
    const std::vector<uint8_t> file = icons::IconFile(Original());
    // A 6-byte header and five 16-byte entries make 86 bytes, which must exist before the fields
    // are read.
    ASSERT_GE(file.size(), 6u + 5 * 16);
    EXPECT_EQ(file[2] | file[3] << 8, 1) << "an icon file";
    ASSERT_EQ(file[4] | file[5] << 8, 5);
    // Width, height (256 as 0), colours, bits per pixel.
    const int expected[5][4] = {
        {32, 32, 16, 4}, {16, 16, 0, 32}, {32, 32, 0, 32}, {48, 48, 0, 32}, {0, 0, 0, 32}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Entry 3, for example, starts at byte 6 + 48 = 54; its data size is 8 bytes in and its
        // data offset 12.
        const size_t entry = 6 + size_t(i) * 16;
        EXPECT_EQ(file[entry], expected[i][0]);
        EXPECT_EQ(file[entry + 1], expected[i][1]);
        EXPECT_EQ(file[entry + 2], expected[i][2]);
        EXPECT_EQ(file[entry + 6] | file[entry + 7] << 8, expected[i][3]);
        const uint32_t size = Le32(file, entry + 8), offset = Le32(file, entry + 12);
        // Widened to size_t before adding, so that a large offset and size cannot wrap round in 32
        // bits and pass.
        ASSERT_LE(size_t(offset) + size, file.size());
        const std::vector<uint8_t> data(file.begin() + offset, file.begin() + offset + size);
        if (i == 0)
            continue;  // read back whole below
        const int side = expected[i][0] == 0 ? 256 : expected[i][0];
        const std::vector<uint32_t> pixels = icons::Scaled(Original(), side);
        // The 256-pixel image is stored as a PNG and not as a bitmap, so it is decoded and
        // compared whole.
        if (side == 256) {
            std::string error;
            std::optional<platform::RgbImage> png =
                platform::DecodePng(data.data(), data.size(), &error);
            ASSERT_TRUE(png) << error;
            EXPECT_EQ(png->pixels, pixels);
            continue;
        }
        // A 32-bit DIB: the colour rows bottom-up, then the mask, set where alpha is 0.
        ASSERT_EQ(Le32(data, 0), 40u);
        EXPECT_EQ(int(Le32(data, 4)), side);
        EXPECT_EQ(int(Le32(data, 8)), 2 * side) << "colour and mask";
        // Mask rows hold one bit per pixel, padded to four bytes: side 48 gives 79 / 32 * 4 = 8
        // bytes, and side 16 takes 4 although 2 would hold its bits.
        const size_t maskRow = (size_t(side) + 31) / 32 * 4;
        // For side 16 this is 40 + 1024 + 64 = 1128 bytes. The exact size also keeps the indexing
        // below in bounds.
        ASSERT_EQ(data.size(), 40 + size_t(side) * size_t(side) * 4 + maskRow * size_t(side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Rows are stored from the bottom, so image row 0 is the last one in the file, in
                // the colours and the mask alike.
                const size_t row = size_t(side - 1 - y);
                const uint32_t p = pixels[size_t(y) * size_t(side) + size_t(x)];
                ASSERT_EQ(Le32(data, 40 + (row * size_t(side) + size_t(x)) * 4), p);
                const uint8_t maskByte =
                    data[40 + size_t(side) * size_t(side) * 4 + row * maskRow + size_t(x) / 8];
                // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, at bit 7
                // - 2 = 5.
                ASSERT_EQ((maskByte >> (7 - x % 8)) & 1, p >> 24 == 0 ? 1 : 0) << x << "," << y;
            }
        }
    }
    // The 16-colour original, as the platform's reader takes it, is the committed one.
    std::string error;
    std::optional<IconImage> first = platform::DecodeIco(file.data(), file.size(), &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->colour.palette, Original().colour.palette);
    EXPECT_EQ(first->colour.pixels, Original().colour.pixels);
    EXPECT_EQ(first->mask, Original().mask);
}

#ifdef FENDASH_ICONS_TOOL
// std::system gives a wait status, from which the exit code must be extracted; a command ended by
// a signal gives -1, which matches none of the expected codes. Error output is dropped because
// some of the runs are meant to fail.
int ExitCode(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(IconSizesTool, WritesThePngsAndRefusesADamagedIcon) {
    // The process id keeps test runs side by side apart, and the directory is emptied first in
    // case an earlier run with the same id left files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fendash-icons-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string tool = FENDASH_ICONS_TOOL;
    ASSERT_EQ(ExitCode(tool + " " FENDASH_SOURCE_DIR "/resources/vell.ico --ico " +
                       (dir / "all.ico").string() + " --png-dir " + (dir / "png").string()),
              0);
    // The tool's file must equal, byte for byte, what the library builds in this process, so the
    // checks of the file test hold for it too.
    EXPECT_EQ(ReadFile((dir / "all.ico").string()), icons::IconFile(Original()));
    for (int side : icons::kSides) {
        const std::string name = std::to_string(side) + "x" + std::to_string(side) + ".png";
        const std::vector<uint8_t> png = ReadFile((dir / "png" / name).string());
        std::string error;
        std::optional<platform::RgbImage> image =
            platform::DecodePng(png.data(), png.size(), &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_EQ(image->pixels, icons::Scaled(Original(), side)) << name;
    }
    // A cut icon file: an error, and no icon file made.
    const std::vector<uint8_t> whole = ReadFile(FENDASH_SOURCE_DIR "/resources/vell.ico");
    // The stream is a temporary, closed at the end of this statement, so the 100 bytes are on file
    // before the tool opens it.
    std::ofstream(dir / "cut.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), 100);
    EXPECT_EQ(ExitCode(tool + " " + (dir / "cut.ico").string() + " --ico " +
                       (dir / "cut-all.ico").string()),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir / "cut-all.ico"));
    // An input that does not exist ends with the same code 1 as a damaged one; code 2 is kept
    // apart for a wrong command line, as in the next check.
    EXPECT_EQ(ExitCode(tool + " " + (dir / "missing.ico").string() + " --ico " +
                       (dir / "x.ico").string()),
              1);
    EXPECT_EQ(ExitCode(tool + " --ico"), 2) << "usage";
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
