// The GIF LZW encoder against the textbook one (a lookup a pixel in an ordered map, the same
// code-width and clear rules), byte for byte, and read back by a decoder: runs longer than the
// dictionary, runs that fill it, noise at every code size, and aliased pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/formats/gif_lzw.h"

namespace {

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t held = 0;
    int bits = 0;
    void Put(int code, int width) {
        held |= uint32_t(code) << bits;
        for (bits += width; bits >= 8; bits -= 8, held >>= 8)
            bytes.push_back(uint8_t(held));
    }
};

std::vector<uint8_t> TextbookEncode(const std::vector<uint8_t>& pixels, int minBits) {
    const int clear = 1 << minBits;
    std::map<std::pair<int, int>, int> dictionary;
    int next = clear + 2, width = minBits + 1;
    BitWriter w;
    auto put = [&](int code) {
        w.Put(code, width);
        if (next >= (1 << width) && width < 12)
            ++width;
    };
    put(clear);
    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            auto found = dictionary.find({prefix, pixels[i]});
            if (found != dictionary.end()) {
                prefix = found->second;
                continue;
            }
            put(prefix);
            if (next >= 4095) {
                put(clear);
                dictionary.clear();
                next = clear + 2;
                width = minBits + 1;
            } else {
                dictionary[{prefix, pixels[i]}] = next++;
            }
            prefix = pixels[i];
        }
        put(prefix);
    }
    put(clear + 1);
    if (w.bits > 0)
        w.bytes.push_back(uint8_t(w.held));
    std::vector<uint8_t> out = {uint8_t(minBits)};
    for (size_t at = 0; at < w.bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, w.bytes.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), w.bytes.begin() + long(at), w.bytes.begin() + long(at + n));
    }
    out.push_back(0);
    return out;
}

// The pixels of the encoded data, as any GIF reader takes them; empty on a malformed stream.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& data) {
    if (data.empty())
        return {};
    const int minBits = data[0], clear = 1 << minBits;
    std::vector<uint8_t> stream;
    size_t at = 1;
    while (at < data.size() && data[at] != 0) {
        stream.insert(stream.end(), data.begin() + long(at + 1),
                      data.begin() + long(at + 1 + data[at]));
        at += data[at] + 1u;
    }
    std::vector<std::vector<uint8_t>> table;
    auto reset = [&] {
        table.assign(size_t(clear + 2), {});
        for (int c = 0; c < clear; ++c)
            table[size_t(c)] = {uint8_t(c)};
    };
    reset();
    std::vector<uint8_t> pixels;
    int width = minBits + 1, previous = -1;
    size_t bit = 0;
    while (bit + size_t(width) <= stream.size() * 8) {
        int code = 0;
        for (int b = 0; b < width; ++b, ++bit)
            code |= ((stream[bit / 8] >> (bit % 8)) & 1) << b;
        if (code == clear) {
            reset();
            width = minBits + 1;
            previous = -1;
            continue;
        }
        if (code == clear + 1)
            return pixels;
        std::vector<uint8_t> entry;
        if (size_t(code) < table.size() && (code < clear || code > clear + 1))
            entry = table[size_t(code)];
        else if (size_t(code) == table.size() && previous >= 0)
            entry = table[size_t(previous)], entry.push_back(table[size_t(previous)][0]);
        else
            return {};
        pixels.insert(pixels.end(), entry.begin(), entry.end());
        if (previous >= 0 && table.size() < 4096) {
            std::vector<uint8_t> grown = table[size_t(previous)];
            grown.push_back(entry[0]);
            table.push_back(grown);
        }
        previous = code;
        if (int(table.size()) >= (1 << width) && width < 12)
            ++width;
    }
    return {};
}

struct Case {
    const char* name;
    int minBits;
    std::vector<uint8_t> pixels;
};

// Runs of random lengths (up to maxRun) of random indices below 2^minBits; runs of `common`
// half the time, as a frame's unchanged pixels are.
std::vector<uint8_t> Runs(unsigned seed, size_t count, int minBits, int maxRun, int common) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels;
    while (pixels.size() < count) {
        const int value = random() % 2 ? common : int(random() % (1u << minBits));
        pixels.insert(pixels.end(), 1 + random() % unsigned(maxRun), uint8_t(value));
    }
    pixels.resize(count);
    return pixels;
}

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"empty", 2, {}},
        {"one pixel", 2, {3}},
        {"one long run, past a full dictionary", 5, std::vector<uint8_t>(3000000, 7)},
        {"run of the highest index", 8, std::vector<uint8_t>(70000, 255)},
        {"short runs", 4, Runs(1, 200000, 4, 4, 15)},
        {"long runs", 5, Runs(2, 400000, 5, 900, 31)},
        {"runs beside the clear code", 3, Runs(3, 200000, 3, 40, 7)},
    };
    for (int bits = 2; bits <= 8; ++bits)
        cases.push_back({"noise", bits, Runs(10u + unsigned(bits), 50000, bits, 1, 0)});
    return cases;
}

TEST(GifLzw, WritesTheTextbookCodesAndReadsBack) {
    platform::GifLzwEncoder encoder;  // one encoder for all, as a recording reuses it
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.minBits) + " bits");
        std::vector<uint8_t> out;
        encoder.Encode(c.pixels.data(), c.pixels.size(), c.minBits, out);
        EXPECT_EQ(out, TextbookEncode(c.pixels, c.minBits));
        EXPECT_EQ(Decode(out), c.pixels);
    }
}

TEST(GifLzw, AnAliasedPixelIsCodedAsItsIndex) {
    // 255 stands for index 15, the last of a 16-colour table.
    std::vector<uint8_t> marked = Runs(4, 300000, 4, 600, 255);
    for (uint8_t& p : marked)
        if (p == 15)
            p = 14;  // no pixel is the alias's index itself
    std::vector<uint8_t> coded = marked;
    for (uint8_t& p : coded)
        if (p == 255)
            p = 15;
    platform::GifLzwEncoder encoder;
    std::vector<uint8_t> out;
    encoder.Encode(marked.data(), marked.size(), 4, out, 255, 15);
    EXPECT_EQ(out, TextbookEncode(coded, 4));
    EXPECT_EQ(Decode(out), coded);
}

}  // namespace
