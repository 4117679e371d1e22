// 4-bit BMP and ICO files, read and written field by field in little-endian order (and icon
// files of several images written). Every length and offset from the file is checked against
// the bytes actually present before it is used.
#include "platform/formats/bmp.h"

#include <cassert>

namespace platform {
namespace {

// Converts between palette images in memory and the bytes of BMP and icon files. Decoding goes
// through a bounds-aware Reader in the order header, palette, pixels and, for icons, mask, since
// each part's position follows from the sizes found before it. Encoding appends to a Writer in
// that same order, with sizes and offsets worked out beforehand because the headers precede the
// data they describe. Icon images are first built as separate blocks, which EncodeIconFile then
// places behind a directory. Decoders report bad input through an optional error string, whereas
// encoders assert their preconditions.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER, the OS/2 form
constexpr uint32_t kIconDirSize = 6;
constexpr uint32_t kIconEntrySize = 16;
// Bigger images than this are not ours; the cap also keeps every product below in 32 bits.
constexpr int32_t kMaxSide = 16384;

// Reads little-endian fields from a byte range; any read past the end sets a flag instead.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Compares by subtraction because offset + count could wrap around. With 100 bytes, offset 90
    // and count 20, the test is 20 <= 10 and fails; the first condition keeps the subtraction from
    // going below zero.
    bool has(size_t offset, size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    // A byte past the end reads as 0, and the wider reads do the same, so callers that must tell a
    // stored zero from missing data ask has() first.
    uint8_t u8(size_t offset) const { return has(offset, 1) ? data_[offset] : 0; }
    uint16_t u16(size_t offset) const {
        return has(offset, 2) ? uint16_t(data_[offset] | data_[offset + 1] << 8) : 0;
    }
    uint32_t u32(size_t offset) const {
        // The halves are widened to 32 unsigned bits before the shift, so a set top bit never
        // passes through a signed int. The bytes 28 00 00 00 give 0x28 = 40.
        return has(offset, 4) ? uint32_t(u16(offset)) | uint32_t(u16(offset + 2)) << 16 : 0;
    }
    // Does no range check of its own: the caller must already have confirmed the whole range it
    // will read with has().
    const uint8_t* at(size_t offset) const { return data_ + offset; }
    size_t size() const { return size_; }

  private:
    const uint8_t* data_;
    size_t size_;
};

// Appends little-endian fields to a growing buffer. The buffer is public because the row writers
// pad it by resizing and EncodeIconFile inserts whole blocks into it.
class Writer {
  public:
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    std::vector<uint8_t> bytes;
};

template <typename T>
std::optional<T> Fail(std::string* error, const std::string& message) {
    // The message is optional: callers may pass a null error. Helpers that return bool use
    // Fail<int> just for this store and ignore the empty optional.
    if (error) {
        *error = message;
    }
    return std::nullopt;
}

// Rows of a BMP are padded to whole 32-bit words.
uint32_t RowBytes(int32_t width, int bitsPerPixel) {
    // Adding 31 rounds the bit count up to the next word. A 4-bit row of 33 pixels has 132 bits,
    // (132 + 31) / 32 = 5 words, so 20 bytes; a 1-bit mask row of 32 pixels takes exactly 4.
    return ((uint32_t(width) * uint32_t(bitsPerPixel) + 31) / 32) * 4;
}

// The parts of a DIB header that the decoders need, read from `offset` in `in`.
struct DibInfo {
    uint32_t headerSize = 0;
    int32_t width = 0, height = 0;  // height as stored: negative means top-down
    uint16_t bitCount = 0;
    uint32_t paletteEntries = 0;
    uint32_t paletteEntrySize = 0;  // 4 for RGBQUAD, 3 for the core header's RGBTRIPLE
};

// The leading size field chooses between the two layouts; depth, width and height are then checked
// once for both. On success the sides are within kMaxSide and nonzero, but the height keeps its
// sign, so each caller must decide what a negative one means.
std::optional<DibInfo> ReadDibHeader(const Reader& in, size_t offset, std::string* error) {
    DibInfo info;
    if (!in.has(offset, 4)) {
        return Fail<DibInfo>(error, "truncated before the bitmap header");
    }
    info.headerSize = in.u32(offset);
    if (info.headerSize == kCoreHeaderSize) {
        if (!in.has(offset, kCoreHeaderSize)) {
            return Fail<DibInfo>(error, "truncated bitmap core header");
        }
        // These fields are 16 bits wide and unsigned here, so this form cannot describe a top-down
        // image.
        info.width = in.u16(offset + 4);
        info.height = in.u16(offset + 6);
        if (in.u16(offset + 8) != 1) {
            return Fail<DibInfo>(error, "bitmap header: planes is not 1");
        }
        info.bitCount = in.u16(offset + 10);
        // This header has no field for the number of colours, so a 4-bit image is taken to carry
        // the full 16.
        info.paletteEntries = 16;
        info.paletteEntrySize = 3;
    } else if (info.headerSize >= kInfoHeaderSize) {
        // Later header versions (V4, V5) begin with the same 40 bytes.
        if (!in.has(offset, info.headerSize)) {
            return Fail<DibInfo>(error, "truncated bitmap info header");
        }
        info.width = int32_t(in.u32(offset + 4));
        info.height = int32_t(in.u32(offset + 8));
        if (in.u16(offset + 12) != 1) {
            return Fail<DibInfo>(error, "bitmap header: planes is not 1");
        }
        info.bitCount = in.u16(offset + 14);
        uint32_t compression = in.u32(offset + 16);
        if (compression != 0) {
            return Fail<DibInfo>(error, "compressed bitmaps are not supported (compression " +
                                            std::to_string(compression) + ")");
        }
        uint32_t used = in.u32(offset + 32);
        // ReadPalette writes this many entries into a 16-element array without a limit of its own,
        // so a larger count has to be refused here.
        if (used > 16) {
            return Fail<DibInfo>(error, "bitmap header: " + std::to_string(used) +
                                            " palette entries for a 4-bit image");
        }
        // A stored count of zero means the full palette for the depth, which is 16 colours at 4
        // bits.
        info.paletteEntries = used == 0 ? 16 : used;
        info.paletteEntrySize = 4;
    } else {
        return Fail<DibInfo>(error,
                             "unknown bitmap header size " + std::to_string(info.headerSize));
    }
    if (info.bitCount != 4) {
        return Fail<DibInfo>(error, "only 4-bit bitmaps are supported, this one has " +
                                        std::to_string(info.bitCount) + " bits per pixel");
    }
    if (info.width <= 0 || info.width > kMaxSide) {
        return Fail<DibInfo>(error, "bitmap width " + std::to_string(info.width) + " out of range");
    }
    // INT32_MIN has no positive counterpart, so the range is checked before negating.
    if (info.height == 0 || info.height > kMaxSide || info.height < -kMaxSide) {
        return Fail<DibInfo>(error,
                             "bitmap height " + std::to_string(info.height) + " out of range");
    }
    return info;
}

// Reads the palette that follows the header; entries past the stored count stay black.
bool ReadPalette(const Reader& in, size_t offset, const DibInfo& info,
                 std::array<uint32_t, 16>* palette, std::string* error) {
    size_t bytes = size_t(info.paletteEntries) * info.paletteEntrySize;
    if (!in.has(offset, bytes)) {
        Fail<int>(error, "truncated palette");
        return false;
    }
    palette->fill(0);
    for (uint32_t i = 0; i < info.paletteEntries; ++i) {
        // Entries are stored blue, green, red and end up as 0xRRGGBB: the bytes FF 00 00 become
        // 0x0000FF. The fourth byte of an RGBQUAD is stepped over by the entry size and not read.
        size_t p = offset + size_t(i) * info.paletteEntrySize;
        (*palette)[i] = uint32_t(in.u8(p + 2)) << 16 | uint32_t(in.u8(p + 1)) << 8 | in.u8(p);
    }
    return true;
}

// Unpacks 4-bit rows starting at `offset`; `topDown` says whether the first stored row is the top.
bool ReadPixels4(const Reader& in, size_t offset, int width, int height, bool topDown,
                 std::vector<uint8_t>* pixels, std::string* error) {
    uint32_t rowBytes = RowBytes(width, 4);
    // This one check covers the unchecked src reads below. Even at the largest sides the product
    // is 8192 bytes times 16384 rows, or 2^27.
    if (!in.has(offset, size_t(rowBytes) * size_t(height))) {
        Fail<int>(error, "truncated pixel data: " + std::to_string(rowBytes * uint32_t(height)) +
                             " bytes needed at offset " + std::to_string(offset));
        return false;
    }
    pixels->assign(size_t(width) * size_t(height), 0);
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = in.at(offset + size_t(row) * rowBytes);
        // Output rows run from the top down. For a bottom-up image of height 3, stored row 0 goes
        // to y = 2 and stored row 2 to y = 0.
        int y = topDown ? row : height - 1 - row;
        uint8_t* dst = pixels->data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            uint8_t b = src[x / 2];
            // The left pixel of each pair sits in the high four bits: 0xA3 gives 10 and then 3.
            // Results stay within 0 to 15, so they fit the 16-entry palette; with an odd width the
            // last byte's low half is ignored.
            dst[x] = (x % 2 == 0) ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
        }
    }
    return true;
}

// A 4-bit header with its 16 palette entries, or a 32-bit one without a palette.
void WriteInfoHeader(Writer& out, int width, int storedHeight, uint32_t imageBytes,
                     uint16_t bitsPerPixel = 4) {
    out.u32(kInfoHeaderSize);
    out.u32(uint32_t(width));
    // A positive height marks the rows as bottom-up, which is how the pixel writers emit them.
    // Icon callers pass twice the image height, because the mask counts as part of the bitmap.
    out.u32(uint32_t(storedHeight));
    out.u16(1);  // planes
    out.u16(bitsPerPixel);
    out.u32(0);  // BI_RGB
    out.u32(imageBytes);
    out.u32(0);  // pixels per metre, unknown
    out.u32(0);
    // This has to agree with what follows the header: WritePalette writes 16 entries for 4-bit
    // images, while 32-bit images go straight to pixels.
    out.u32(bitsPerPixel == 4 ? 16 : 0);  // palette entries used
    out.u32(0);                           // all of them important
}

// An icon's AND mask, bottom row first: a set bit where the icon is transparent.
template <typename Transparent>
void WriteMaskBottomUp(Writer& out, int width, int height, Transparent transparent) {
    uint32_t maskRow = RowBytes(width, 1);
    for (int y = height - 1; y >= 0; --y) {
        size_t start = out.bytes.size();
        // The whole padded row starts as zeros, meaning opaque, so only transparent pixels need a
        // bit set.
        out.bytes.resize(start + maskRow, 0);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the top bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte
            // 1 of the row.
            if (transparent(x, y)) {
                out.bytes[start + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
}

// Writes blue, green, red and a zero fourth byte for each entry, the order in which ReadPalette
// takes them back. Anything above the low 24 bits of an entry is dropped.
void WritePalette(Writer& out, const std::array<uint32_t, 16>& palette) {
    for (uint32_t rgb : palette) {
        out.u8(uint8_t(rgb));
        out.u8(uint8_t(rgb >> 8));
        out.u8(uint8_t(rgb >> 16));
        out.u8(0);
    }
}

void WritePixels4BottomUp(Writer& out, const PaletteImage& image) {
    uint32_t rowBytes = RowBytes(image.width, 4);
    for (int y = image.height - 1; y >= 0; --y) {
        size_t start = out.bytes.size();
        for (int x = 0; x < image.width; x += 2) {
            // Masking to four bits keeps an index above 15 from spilling into the neighbouring
            // pixel's half of the byte.
            uint8_t hi = image.at(x, y) & 0x0F;
            // With an odd width the last byte has no right-hand pixel, so its low half is written
            // as zero instead of reading past the row.
            uint8_t lo = x + 1 < image.width ? image.at(x + 1, y) & 0x0F : 0;
            out.u8(uint8_t(hi << 4 | lo));
        }
        // Pads to the word boundary that RowBytes promises: 5 pixels take 3 bytes, and one zero
        // byte brings the row to 4.
        out.bytes.resize(start + rowBytes, 0);
    }
}

void CheckImage(const PaletteImage& image) {
    // The writers walk the pixels by width and height, so the vector must hold exactly that many.
    // Where asserts are compiled out, the function checks nothing and the cast below only silences
    // the unused parameter.
    assert(image.width > 0 && image.height > 0 && image.width <= kMaxSide &&
           image.height <= kMaxSide);
    assert(image.pixels.size() == size_t(image.width) * size_t(image.height));
    (void)image;
}

}  // namespace

std::optional<PaletteImage> DecodeBmp(const uint8_t* data, size_t size, std::string* error) {
    Reader in(data, size);
    if (!in.has(0, kFileHeaderSize)) {
        return Fail<PaletteImage>(error, "too short for a bitmap file header");
    }
    if (in.u8(0) != 'B' || in.u8(1) != 'M') {
        return Fail<PaletteImage>(error, "not a bitmap file (no \"BM\" signature)");
    }
    uint32_t bitsOffset = in.u32(10);
    auto info = ReadDibHeader(in, kFileHeaderSize, error);
    if (!info) {
        return std::nullopt;
    }
    PaletteImage image;
    // The palette is found through the header's own stated size, so the extra fields of longer
    // header versions are skipped.
    size_t paletteOffset = kFileHeaderSize + size_t(info->headerSize);
    if (!ReadPalette(in, paletteOffset, *info, &image.palette, error)) {
        return std::nullopt;
    }
    size_t paletteEnd = paletteOffset + size_t(info->paletteEntries) * info->paletteEntrySize;
    // A gap between palette and pixels is accepted, an overlap is not. With a 40-byte header and
    // 16 colours the smallest offset is 14 + 40 + 64 = 118.
    if (bitsOffset < paletteEnd) {
        return Fail<PaletteImage>(
            error, "pixel offset " + std::to_string(bitsOffset) + " lies inside the headers");
    }
    bool topDown = info->height < 0;
    image.width = info->width;
    // Negating cannot overflow, since ReadDibHeader has already limited the height to kMaxSide in
    // either direction.
    image.height = topDown ? -info->height : info->height;
    if (!ReadPixels4(in, bitsOffset, image.width, image.height, topDown, &image.pixels, error)) {
        return std::nullopt;
    }
    return image;
}

std::vector<uint8_t> EncodeBmp(const PaletteImage& image) {
    CheckImage(image);
    uint32_t imageBytes = RowBytes(image.width, 4) * uint32_t(image.height);
    // Comes to 14 + 40 + 64 = 118, and must match what is written before the pixels below. A 32 x
    // 32 image adds 16 * 32 = 512 bytes, for a file size of 630.
    uint32_t bitsOffset = kFileHeaderSize + kInfoHeaderSize + 16 * 4;
    Writer out;
    out.u8('B');
    out.u8('M');
    out.u32(bitsOffset + imageBytes);
    out.u16(0);
    out.u16(0);
    out.u32(bitsOffset);
    WriteInfoHeader(out, image.width, image.height, imageBytes);
    WritePalette(out, image.palette);
    WritePixels4BottomUp(out, image);
    return out.bytes;
}

std::optional<IconImage> DecodeIco(const uint8_t* data, size_t size, std::string* error) {
    Reader in(data, size);
    if (!in.has(0, kIconDirSize)) {
        return Fail<IconImage>(error, "too short for an icon directory");
    }
    // The first field is reserved and must be 0; type 1 means icon, whereas cursor files carry 2.
    if (in.u16(0) != 0 || in.u16(2) != 1) {
        return Fail<IconImage>(error, "not an icon file (bad directory header)");
    }
    uint16_t count = in.u16(4);
    if (count == 0) {
        return Fail<IconImage>(error, "icon file holds no images");
    }
    // Once the whole directory is known to be present, the entry fields read in the loop are real
    // data and not the zeros of an out-of-range read.
    if (!in.has(kIconDirSize, size_t(count) * kIconEntrySize)) {
        return Fail<IconImage>(error, "truncated icon directory");
    }
    // Take the first image stored with 4 bits per pixel; other depths are skipped.
    std::string lastError = "icon file holds no 4-bit image";
    // A bad or unsupported image does not fail the file: its reason goes to lastError and the next
    // entry is tried. If none succeeds, the caller sees only the reason for the last one.
    for (uint16_t i = 0; i < count; ++i) {
        size_t entry = kIconDirSize + size_t(i) * kIconEntrySize;
        uint32_t bytes = in.u32(entry + 8);
        uint32_t offset = in.u32(entry + 12);
        if (!in.has(offset, bytes)) {
            lastError = "icon image " + std::to_string(i) + " lies outside the file";
            continue;
        }
        // This reader covers just the one image, so offsets count from its header and a damaged
        // size cannot make the decoder run on into the next image.
        Reader image(in.at(offset), bytes);
        std::string dibError;
        auto info = ReadDibHeader(image, 0, &dibError);
        if (!info) {
            lastError = "icon image " + std::to_string(i) + ": " + dibError;
            continue;
        }
        // The stored height covers the colour image and the mask together.
        if (info->height < 0 || info->height % 2 != 0) {
            lastError = "icon image " + std::to_string(i) + ": height " +
                        std::to_string(info->height) + " is not twice the icon's height";
            continue;
        }
        IconImage icon;
        icon.colour.width = info->width;
        icon.colour.height = info->height / 2;
        uint8_t entryWidth = in.u8(entry), entryHeight = in.u8(entry + 1);
        // The directory has one byte per side, so only the low eight bits are compared: a
        // 256-pixel side becomes 0, which is how the directory stores it.
        if (entryWidth != uint8_t(icon.colour.width) ||
            entryHeight != uint8_t(icon.colour.height)) {
            lastError = "icon image " + std::to_string(i) +
                        ": directory size does not match the bitmap header";
            continue;
        }
        if (!ReadPalette(image, info->headerSize, *info, &icon.colour.palette, &dibError)) {
            lastError = "icon image " + std::to_string(i) + ": " + dibError;
            continue;
        }
        // Icon images have no pixel offset field; the colour rows start directly after the
        // palette.
        size_t bits = info->headerSize + size_t(info->paletteEntries) * info->paletteEntrySize;
        if (!ReadPixels4(image, bits, icon.colour.width, icon.colour.height, false,
                         &icon.colour.pixels, &dibError)) {
            lastError = "icon image " + std::to_string(i) + ": colour bits: " + dibError;
            continue;
        }
        // The mask follows the padded colour rows. For a 32 x 32 icon with a 40-byte header and 16
        // colours it starts at 40 + 64 + 512 = 616 and takes 4 * 32 = 128 bytes.
        size_t maskOffset =
            bits + size_t(RowBytes(icon.colour.width, 4)) * size_t(icon.colour.height);
        uint32_t maskRow = RowBytes(icon.colour.width, 1);
        if (!image.has(maskOffset, size_t(maskRow) * size_t(icon.colour.height))) {
            lastError = "icon image " + std::to_string(i) + ": truncated mask";
            continue;
        }
        int w = icon.colour.width, h = icon.colour.height;
        icon.mask.assign(size_t(w) * size_t(h), 0);
        for (int row = 0; row < h; ++row) {
            const uint8_t* src = image.at(maskOffset + size_t(row) * maskRow);
            int y = h - 1 - row;
            for (int x = 0; x < w; ++x) {
                // Turns each bit into a byte of 0 or 1, with 1 for transparent. Pixel x = 10 comes
                // from byte 1, shifted right by 7 - 2 = 5.
                icon.mask[size_t(y) * size_t(w) + size_t(x)] = (src[x / 8] >> (7 - x % 8)) & 1;
            }
        }
        return icon;
    }
    return Fail<IconImage>(error, lastError);
}

// Builds the image block as it sits in an icon file: info header, palette, colour rows, then mask,
// without a BMP file header. The mask needs one entry per pixel, in the same top-down order.
IconFileImage FourBitIconImage(const IconImage& icon) {
    const PaletteImage& image = icon.colour;
    CheckImage(image);
    assert(image.width <= 256 && image.height <= 256);
    assert(icon.mask.size() == image.pixels.size());
    uint32_t colourBytes = RowBytes(image.width, 4) * uint32_t(image.height);
    uint32_t maskBytes = RowBytes(image.width, 1) * uint32_t(image.height);
    Writer out;
    WriteInfoHeader(out, image.width, image.height * 2, colourBytes + maskBytes);
    WritePalette(out, image.palette);
    WritePixels4BottomUp(out, image);
    WriteMaskBottomUp(out, image.width, image.height, [&icon, &image](int x, int y) {
        return icon.mask[size_t(y) * size_t(image.width) + size_t(x)] != 0;
    });
    return {image.width, image.height, 16, 4, std::move(out.bytes)};
}

IconFileImage TrueColourIconImage(const uint32_t* pixels, int width, int height) {
    assert(width > 0 && height > 0 && width <= 256 && height <= 256);
    // Rows of 32-bit pixels are whole words already, so no padding enters the size.
    uint32_t colourBytes = uint32_t(width) * uint32_t(height) * 4;
    uint32_t maskBytes = RowBytes(width, 1) * uint32_t(height);
    Writer out;
    WriteInfoHeader(out, width, height * 2, colourBytes + maskBytes, 32);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            uint32_t argb = pixels[size_t(y) * size_t(width) + size_t(x)];
            out.u32(argb);  // stored B, G, R, A
        }
    }
    // Only pixels with an alpha of exactly 0 are marked transparent. 0x80FF0000 is half
    // transparent yet leaves its mask bit clear; its alpha survives in the colour data.
    WriteMaskBottomUp(out, width, height, [pixels, width](int x, int y) {
        return pixels[size_t(y) * size_t(width) + size_t(x)] >> 24 == 0;
    });
    // The colour count is 0 because this form has no palette.
    return {width, height, 0, 32, std::move(out.bytes)};
}

std::vector<uint8_t> EncodeIconFile(const std::vector<IconFileImage>& images) {
    assert(!images.empty() && images.size() <= 0xFFFF);
    Writer out;
    out.u16(0);  // reserved
    out.u16(1);  // type: icon
    out.u16(uint16_t(images.size()));
    // Image data begins after the full directory: with two images at 6 + 2 * 16 = 38. If the first
    // block is 744 bytes long, the second entry gets 38 + 744 = 782.
    uint32_t offset = kIconDirSize + kIconEntrySize * uint32_t(images.size());
    for (const IconFileImage& image : images) {
        assert(image.width > 0 && image.width <= 256 && image.height > 0 && image.height <= 256);
        out.u8(uint8_t(image.width));  // 256 is stored as 0
        out.u8(uint8_t(image.height));
        out.u8(uint8_t(image.colourCount));
        out.u8(0);
        out.u16(1);  // planes
        out.u16(uint16_t(image.bitsPerPixel));
        out.u32(uint32_t(image.data.size()));
        out.u32(offset);
        offset += uint32_t(image.data.size());
    }
    // The blocks must go out in the same order as the entries above and with nothing between them,
    // or the running offsets would point at the wrong data.
    for (const IconFileImage& image : images) {
        out.bytes.insert(out.bytes.end(), image.data.begin(), image.data.end());
    }
    return out.bytes;
}

std::vector<uint8_t> EncodeIco(const IconImage& icon) {
    // With a single image the directory takes 6 + 16 = 22 bytes, so the block starts at offset 22.
    return EncodeIconFile({FourBitIconImage(icon)});
}

}  // namespace platform
