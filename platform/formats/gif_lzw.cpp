#include "platform/formats/gif_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// The first index from `from` on (up to limit) whose pixel is not value, read eight at a time.
size_t RunEnd(const uint8_t* pixels, size_t from, size_t limit, int value) {
    const uint64_t repeated = uint64_t(value) * 0x0101010101010101u;
    size_t i = from;
    for (; i + 8 <= limit; i += 8) {
        uint64_t word;
        std::memcpy(&word, pixels + i, sizeof word);
        if (const uint64_t differ = word ^ repeated; differ != 0) {
            // The first differing byte in memory order.
            if constexpr (std::endian::native == std::endian::little)
                return i + size_t(std::countr_zero(differ) / 8);
            break;
        }
    }
    while (i < limit && pixels[i] == value)
        ++i;
    return i;
}

}  // namespace

void GifLzwEncoder::Encode(const uint8_t* pixels, size_t count, int minBits,
                           std::vector<uint8_t>& out, int alias, int aliasIndex) {
    out_ = &out;
    alias_ = alias;
    aliasIndex_ = aliasIndex;
    minBits_ = std::clamp(minBits, 2, 8);
    out.push_back(uint8_t(minBits_));
    blockSize_ = 0;
    bits_ = 0;
    held_ = 0;
    clear_ = 1 << minBits_;
    Reset();
    Put(clear_);
    if (count > 0) {
        // The dictionary's keys are the pixels as given; only the codes written are aliased.
        int run = pixels[0], prefix = Code(run);
        // prefix stands for runLength pixels of the value run alone, or runLength is 0.
        int runLength = 1;
        size_t i = 1;
        while (i < count) {
            const int pixel = pixels[i];
            if (runLength > 0 && pixel == run) {
                // Follow the run's chain as far as both the pixels and the dictionary go.
                const std::vector<uint16_t>& chain = runs_[size_t(run)];
                const size_t known = chain.size();
                size_t length = size_t(runLength);
                const size_t end = RunEnd(pixels, i, std::min(count, i + (known - length)), run);
                length += end - i;
                i = end;
                runLength = int(length);
                prefix = chain[length - 1];
                if (i == count || pixels[i] != run)
                    continue;
                // The run goes on past the longest run the dictionary knows: a new code.
            }
            const uint32_t key = uint32_t(prefix) << 8 | uint32_t(pixel);
            uint32_t slot = 0;
            const uint32_t found = Find(key, &slot);
            ++i;
            if (found != kEmpty) {
                prefix = int(found);
                runLength = 0;
                continue;
            }
            Put(prefix);
            if (next_ >= kCodes - 1) {
                // The dictionary is full: start again, telling the reader so.
                Put(clear_);
                Reset();
            } else {
                Add(slot, key, pixel, runLength > 0 && pixel == run ? runLength : 0);
            }
            prefix = Code(pixel);
            run = pixel;
            runLength = 1;
        }
        Put(prefix);
    }
    Put(clear_ + 1);  // the end of the data
    if (bits_ > 0)
        Byte(uint8_t(held_));
    Flush();
    out.push_back(0);  // no more blocks
}

void GifLzwEncoder::Reset() {
    next_ = clear_ + 2;
    width_ = minBits_ + 1;
    table_.fill(kEmpty);
    for (int p = 0; p < 256; ++p) {
        runs_[size_t(p)].clear();
        if (p < clear_ || p == alias_)
            runs_[size_t(p)].push_back(uint16_t(Code(p)));
    }
}

uint32_t GifLzwEncoder::Find(uint32_t key, uint32_t* slot) const {
    uint32_t s = (key * 2654435761u) >> (32 - kHashBits);
    while (table_[s] != kEmpty && (table_[s] >> 12) != key)
        s = (s + 1) & (kHashSize - 1);
    *slot = s;
    return table_[s] == kEmpty ? kEmpty : table_[s] & 0xFFF;
}

void GifLzwEncoder::Add(uint32_t slot, uint32_t key, int pixel, int runLength) {
    table_[slot] = key << 12 | uint32_t(next_);
    if (runLength > 0)
        runs_[size_t(pixel)].push_back(uint16_t(next_));
    ++next_;
}

// Writes a code at the current width, widening afterwards once the next code needs it.
void GifLzwEncoder::Put(int code) {
    held_ |= uint32_t(code) << bits_;
    bits_ += width_;
    while (bits_ >= 8) {
        Byte(uint8_t(held_));
        held_ >>= 8;
        bits_ -= 8;
    }
    if (next_ >= (1 << width_) && width_ < 12)
        ++width_;
}

void GifLzwEncoder::Byte(uint8_t byte) {
    block_[blockSize_++] = byte;
    if (blockSize_ == block_.size())
        Flush();
}

void GifLzwEncoder::Flush() {
    if (blockSize_ == 0)
        return;
    out_->push_back(uint8_t(blockSize_));
    out_->insert(out_->end(), block_.begin(), block_.begin() + long(blockSize_));
    blockSize_ = 0;
}

}  // namespace platform
