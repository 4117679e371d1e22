// GIF's variable-width LZW: an image's colour indices compressed into the data sub-blocks that
// follow an image descriptor.
//
// The code widths and clear codes follow the usual rule (giflib's): codes start one bit wider
// than the minimum code size, widen once the next free code needs it, up to 12 bits, and a
// clear code starts the dictionary again when it is full. So the output is as long as any
// encoder's that follows that rule, and the same bytes for the same pixels every time.
//
// Long runs of one index (a frame's unchanged, transparent pixels) are the common case: they are
// matched against the dictionary's chain of that index's runs in one step instead of one lookup
// a pixel, with the same codes as the one-pixel-at-a-time matching.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class GifLzwEncoder {
  public:
    // Appends the minimum code size, the data sub-blocks of count pixels (each below
    // 2^minBits, minBits at most 8; a smaller one counts as 2, as GIF requires) and the empty
    // block that ends them. When alias is given (0..255), a pixel of that value is coded as
    // aliasIndex instead, which no other pixel may be: so a caller can mark pixels before it
    // knows their index.
    void Encode(const uint8_t* pixels, size_t count, int minBits, std::vector<uint8_t>& out,
                int alias = -1, int aliasIndex = 0);

  private:
    static constexpr int kCodes = 4096;
    static constexpr int kHashBits = 13;
    static constexpr uint32_t kHashSize = 1u << kHashBits, kEmpty = 0xFFFFFFFF;

    void Reset();
    // Adds (prefix, pixel) as the next code; runLength is prefix's length when prefix is a run
    // of pixel alone, else 0.
    void Add(uint32_t slot, uint32_t key, int pixel, int runLength);
    uint32_t Find(uint32_t key, uint32_t* slot) const;
    void Put(int code);
    void Byte(uint8_t byte);
    void Flush();

    // The dictionary, (prefix code, pixel) -> code, a hash table of twice its most entries
    // (each entry the key's 20 bits above the code's 12), small enough to stay in the cache.
    std::array<uint32_t, kHashSize> table_{};
    // runs_[p][k] is the code of k + 1 pixels of index p: the chain a run follows.
    std::array<std::vector<uint16_t>, 256> runs_;
    int Code(int pixel) const { return pixel == alias_ ? aliasIndex_ : pixel; }

    int minBits_ = 2, clear_ = 4, next_ = 6, width_ = 3;
    int alias_ = -1, aliasIndex_ = 0;
    uint32_t held_ = 0;
    int bits_ = 0;
    std::array<uint8_t, 255> block_{};
    size_t blockSize_ = 0;
    std::vector<uint8_t>* out_ = nullptr;
};

}  // namespace platform
