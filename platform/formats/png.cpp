// PNG encoding and decoding, byte by byte over zlib's deflate and inflate.
#include "platform/formats/png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Appends one chunk: big-endian data length, four type letters, data, CRC. The length counts the
// data alone, while the CRC covers type and data but not the length.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    PutBig32(out, uint32_t(size));
    // Kept as an index because the inserts may move the vector's storage.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, out.data() + start, uInt(size + 4));
    PutBig32(out, uint32_t(crc));
}

// Picks whichever neighbour (a left, b above, c above left) is nearest to a + b - c. With a = 10,
// b = 20, c = 5 the estimate is 25, the distances are 15, 5 and 20, and b is returned. Ties go to
// a, then b; changing that order would make decoded rows differ from what other PNG programs
// wrote.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// The filtered byte for filter type at x, from this row, the previous one and bpp bytes a pixel.
uint8_t Predict(int type, const uint8_t* row, const uint8_t* previous, size_t x, size_t bpp) {
    // One pixel back is the same channel of the left neighbour; in the first pixel of a row the
    // left neighbours count as 0.
    int a = x >= bpp ? row[x - bpp] : 0;
    int b = previous[x];
    int c = x >= bpp ? previous[x - bpp] : 0;
    switch (type) {
        case 1:
            return uint8_t(a);
        case 2:
            return uint8_t(b);
        case 3:
            // The sum is taken as int, so 200 and 100 average to 150 instead of wrapping at 256
            // first.
            return uint8_t((a + b) / 2);
        case 4:
            return Paeth(a, b, c);
        default:
            return 0;
    }
}

}  // namespace

// Filters each row, deflates all rows as one stream and wraps it in three chunks. Without alpha
// the top byte of each pixel is dropped. An empty vector means that compression failed.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int width, int height, bool alpha) {
    const size_t bpp = alpha ? 4 : 3;
    const size_t stride = size_t(width) * bpp;
    std::vector<uint8_t> raw, previous(stride, 0), row(stride), best, trial(stride);
    raw.reserve((stride + 1) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* line = pixels + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row.data() + size_t(x) * bpp;
            p[0] = uint8_t(line[x] >> 16);
            p[1] = uint8_t(line[x] >> 8);
            p[2] = uint8_t(line[x]);
            if (alpha)
                p[3] = uint8_t(line[x] >> 24);
        }
        // The filter whose output has the smallest sum of bytes taken as signed.
        int bestType = 0;
        uint64_t bestSum = UINT64_MAX;
        for (int type = 0; type < 5; ++type) {
            uint64_t sum = 0;
            for (size_t x = 0; x < stride; ++x) {
                // The prediction reads the unfiltered row, since that is what a decoder has
                // rebuilt by then. The difference wraps modulo 256: 5 predicted as 10 is stored as
                // 251 and adds 5 to the sum.
                trial[x] = uint8_t(row[x] - Predict(type, row.data(), previous.data(), x, bpp));
                sum += trial[x] < 128 ? trial[x] : 256 - trial[x];
            }
            // Strictly smaller, so on a tie the lower filter type stays.
            if (sum < bestSum) {
                bestSum = sum;
                bestType = type;
                best = trial;
            }
        }
        raw.push_back(uint8_t(bestType));
        raw.insert(raw.end(), best.begin(), best.end());
        // The next row is predicted from the original bytes, not from the filtered ones.
        previous = row;
    }
    // compressBound gives room for the worst case; compress2 then replaces packedSize with the
    // length really used, and the buffer is cut to it.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, uint32_t(height));
    // 8 bits, RGB or RGBA, deflate, adaptive filters, progressive.
    header.insert(header.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", packed.data(), packed.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

// Collects the compressed data chunk by chunk, inflates it in one go, then undoes the filters row
// by row. Every failure writes through error, so it must not be null.
std::optional<RgbImage> DecodePng(const uint8_t* data, size_t size, std::string* error) {
    auto fail = [error](const std::string& message) -> std::optional<RgbImage> {
        *error = message;
        return std::nullopt;
    };
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return fail("not a PNG file");
    uint32_t width = 0, height = 0;
    int colourType = -1;
    std::vector<uint8_t> packed;
    bool ended = false;
    for (size_t at = 8; !ended;) {
        // Twelve bytes are a chunk's length, type and CRC. The checks here and below keep at from
        // passing size, so the subtraction cannot wrap.
        if (size - at < 12)
            return fail("the file ends inside a chunk");
        uint32_t length = Big32(data + at);
        // Compared with what remains rather than added to at, so a huge length cannot overflow the
        // sum.
        if (length > size - at - 12)
            return fail("a chunk runs past the end of the file");
        const uint8_t* type = data + at + 4;
        const uint8_t* body = data + at + 8;
        if (uint32_t(crc32(0L, type, length + 4)) != Big32(body + length))
            return fail("a chunk's CRC does not match");
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13)
                return fail("a bad IHDR chunk");
            width = Big32(body);
            height = Big32(body + 4);
            colourType = body[9];
            if (body[8] != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return fail("only 8-bit, progressive PNG images are read");
            if (colourType != 0 && colourType != 2 && colourType != 4 && colourType != 6)
                return fail("only grey, RGB and alpha PNG images are read");
            if (width == 0 || height == 0 || width > 32768 || height > 32768)
                return fail("a bad image size");
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The IDAT chunks are pieces of a single zlib stream, which may be cut anywhere, so
            // they are joined before inflating.
            packed.insert(packed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if ((type[0] & 0x20) == 0) {
            // A capital first letter (bit 0x20 clear) marks a chunk the image cannot be read
            // without; lower-case ones are skipped.
            return fail("an unknown critical chunk");
        }
        at += size_t(length) + 12;
    }
    // Still -1 when no IHDR was met, in which case width and height are unset too.
    if (colourType < 0)
        return fail("no IHDR chunk");
    const size_t bpp = colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    const size_t stride = size_t(width) * bpp;
    // Each row is preceded by its filter type byte.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawSize = uLongf(raw.size());
    // Data too long for the buffer makes uncompress fail; data that ends early is caught by
    // comparing the size.
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return fail("the image data does not inflate to the image's size");

    RgbImage image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(size_t(width) * height);
    std::vector<uint8_t> previous(stride, 0), row(stride);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = raw.data() + size_t(y) * (stride + 1);
        int filter = line[0];
        // Refused here because Predict would treat an unknown type as no filter.
        if (filter > 4)
            return fail("a bad row filter");
        // Runs left to right in place, as Predict looks back at bytes of row already restored. The
        // sum wraps the encoder's difference back: 251 + 10 gives 5.
        for (size_t x = 0; x < stride; ++x)
            row[x] = uint8_t(line[1 + x] + Predict(filter, row.data(), previous.data(), x, bpp));
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row.data() + size_t(x) * bpp;
            // Grey fills all three channels from one byte. Images without an alpha channel keep 0
            // in the top byte, so that does not mean transparent there.
            uint32_t r = p[0], g = p[0], b = p[0], a = 0;
            if (colourType == 2 || colourType == 6) {
                g = p[1];
                b = p[2];
            }
            if (colourType == 4)
                a = p[1];
            if (colourType == 6)
                a = p[3];
            image.pixels[size_t(y) * width + x] = a << 24 | r << 16 | g << 8 | b;
        }
        // The finished row becomes the one above; the old buffer is overwritten from the left
        // before Predict reads it.
        previous.swap(row);
    }
    return image;
}

}  // namespace platform
