// The pixel work behind the drawing calls: fills, copies, glyphs and lines, each in a row-wise
// form that checks the visibility map once per run of owned pixels, and in the plain
// pixel-by-pixel form that defines what the row-wise one must draw.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace platform {

namespace {

// Binary raster operations on 0x00RRGGBB pixels, by R2_ code.
uint32_t Combine(int rop, uint32_t dest, uint32_t pen) {
    uint32_t value;
    switch (rop) {
        case 1:
            value = 0;
            break;  // R2_BLACK
        case 2:
            value = ~(dest | pen);
            break;  // R2_NOTMERGEPEN
        case 3:
            value = dest & ~pen;
            break;  // R2_MASKNOTPEN
        case 4:
            value = ~pen;
            break;  // R2_NOTCOPYPEN
        case 5:
            value = pen & ~dest;
            break;  // R2_MASKPENNOT
        case 6:
            value = ~dest;
            break;  // R2_NOT
        case 7:
            value = dest ^ pen;
            break;  // R2_XORPEN
        case 8:
            value = ~(dest & pen);
            break;  // R2_NOTMASKPEN
        case 9:
            value = dest & pen;
            break;  // R2_MASKPEN
        case 10:
            value = ~(dest ^ pen);
            break;  // R2_NOTXORPEN
        case 11:
            value = dest;
            break;  // R2_NOP
        case 12:
            value = dest | ~pen;
            break;  // R2_MERGENOTPEN
        case 14:
            value = pen | ~dest;
            break;  // R2_MERGEPENNOT
        case 15:
            value = dest | pen;
            break;  // R2_MERGEPEN
        case 16:
            value = 0xFFFFFF;
            break;  // R2_WHITE
        default:
            value = pen;
            break;  // R2_COPYPEN
    }
    return value & 0xFFFFFF;
}

// Modes whose result does not depend on what is under the pen.
bool IgnoresDestination(int rop) {
    return rop == 1 || rop == 4 || rop == 16 || rop < 1 || rop > 16 || rop == 13;
}

Rect Clipped(const Surface& surface, Rect r) {
    r.left = std::max(r.left, surface.clip.left);
    r.top = std::max(r.top, surface.clip.top);
    r.right = std::min(r.right, surface.clip.right);
    r.bottom = std::min(r.bottom, surface.clip.bottom);
    return r;
}

// ---- Pixel by pixel -------------------------------------------------------------------------

// Sets one pixel; on the screen the box grows by it only when its value changes.
void Put(Surface& s, int x, int y, uint32_t rgb, Touched& touched) {
    if (s.screen != nullptr && s.Get(x, y) == rgb)
        return;
    s.Set(x, y, rgb);
    if (s.screen != nullptr)
        touched.Add(x, y);
}

void FillPerPixel(const Surface& surface, const Rect& r, uint32_t rgb, Touched& touched) {
    Surface& s = const_cast<Surface&>(surface);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (s.Visible(x, y))
                Put(s, x, y, rgb, touched);
}

void CopyPerPixel(const Surface& dest, const Surface& source, int dx0, int dy0, int sx0, int sy0,
                  const Rect& area, Touched& touched) {
    Surface& d = const_cast<Surface&>(dest);
    const Surface& src = source;
    bool overlapping = src.screen != nullptr && d.screen != nullptr;
    std::vector<uint32_t> copy;
    if (overlapping) {
        copy.reserve(size_t(area.right - area.left) * (area.bottom - area.top));
        for (int j = area.top; j < area.bottom; ++j)
            for (int i = area.left; i < area.right; ++i)
                copy.push_back(src.Visible(sx0 + i, sy0 + j) ? src.Get(sx0 + i, sy0 + j) : 0);
    }
    size_t k = 0;
    for (int j = area.top; j < area.bottom; ++j) {
        for (int i = area.left; i < area.right; ++i, ++k) {
            if (!d.Visible(dx0 + i, dy0 + j))
                continue;
            if (overlapping)
                Put(d, dx0 + i, dy0 + j, copy[k], touched);
            else if (src.Visible(sx0 + i, sy0 + j))
                Put(d, dx0 + i, dy0 + j, src.Get(sx0 + i, sy0 + j), touched);
        }
    }
}

void GlyphPerPixel(const Surface& surface, const Glyph& glyph, int left, int top, uint32_t ink,
                   Touched& touched) {
    Surface& s = const_cast<Surface&>(surface);
    for (int row = 0; row < glyph.height; ++row) {
        for (int col = 0; col < glyph.width; ++col) {
            if (!glyph.bits[size_t(row) * glyph.width + col])
                continue;
            int px = left + col, py = top + row;
            if (s.Visible(px, py))
                Put(s, px, py, ink, touched);
        }
    }
}

// Whether the glyph, its bits' top-left at (left, top), has ink at (x, y).
bool Ink(const Glyph& glyph, int left, int top, int x, int y) {
    const int col = x - left, row = y - top;
    return col >= 0 && col < glyph.width && row >= 0 && row < glyph.height &&
           glyph.bits[size_t(row) * glyph.width + col] != 0;
}

void CellPerPixel(const Surface& surface, const Rect& cell, const Glyph& glyph, int left, int top,
                  uint32_t ink, uint32_t paper, Touched& touched) {
    Surface& s = const_cast<Surface&>(surface);
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x)
            if (s.Visible(x, y))
                Put(s, x, y, Ink(glyph, left, top, x, y) ? ink : paper, touched);
}

void LinePerPixel(const Surface& surface, int x0, int y0, int x, int y, bool dotted, int rop,
                  uint32_t colour, Touched& touched) {
    Surface& s = const_cast<Surface&>(surface);
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int stepX = x0 < x ? 1 : -1, stepY = y0 < y ? 1 : -1;
    int error = dx + dy;
    int n = 0;
    while (x0 != x || y0 != y) {
        bool gap = dotted && (n / 2) % 2 == 1;
        if (!gap && s.Visible(x0, y0))
            Put(s, x0, y0, Combine(rop, s.Get(x0, y0), colour), touched);
        ++n;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

// ---- Row by row -----------------------------------------------------------------------------

// Whether all count entries are owner, four at a time in a 64-bit word.
bool AllOwnedBy(const uint16_t* owners, int count, uint16_t owner) {
    const uint64_t pattern = uint64_t(owner) * 0x0001000100010001ull;
    uint64_t differ = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t word;
        std::memcpy(&word, owners + i, sizeof word);
        differ |= word ^ pattern;
    }
    for (; i < count; ++i)
        differ |= uint64_t(owners[i] ^ owner);
    return differ == 0;
}

// Calls run(a, b) for each stretch [a, b) of one row of the map within [x0, x1) whose pixels
// owner owns.
template <class Run>
void ScanRow(const uint16_t* owners, uint16_t owner, int x0, int x1, Run&& run) {
    if (AllOwnedBy(owners + x0, x1 - x0, owner)) {
        run(x0, x1);
        return;
    }
    int x = x0;
    while (x < x1) {
        while (x < x1 && owners[x] != owner)
            ++x;
        int start = x;
        while (x < x1 && owners[x] == owner)
            ++x;
        if (start < x)
            run(start, x);
    }
}

// Calls run(a, b) for each stretch [a, b) of row y within [x0, x1) (already inside the clip)
// whose pixels the surface's window owns, from the stretches kept for the row when the row is
// inside the window's rectangle.
template <class Run>
void ForEachVisibleRun(const Surface& s, int y, int x0, int x1, Run&& run) {
    if (x0 >= x1)
        return;
    if (s.owners == nullptr) {
        run(x0, x1);
        return;
    }
    const uint16_t* owners = s.owners + size_t(y) * s.stride;
    OwnedRows* kept = s.ownedRows;
    if (kept == nullptr || y < kept->span.top || y >= kept->span.bottom || x0 < kept->span.left ||
        x1 > kept->span.right) {
        ScanRow(owners, s.owner, x0, x1, run);
        return;
    }
    OwnedRows::Row& row = kept->rows[size_t(y - kept->span.top)];
    if (row.count < 0) {
        row.first = int(kept->runs.size());
        ScanRow(owners, s.owner, kept->span.left, kept->span.right,
                [&](int a, int b) { kept->runs.emplace_back(a, b); });
        row.count = int(kept->runs.size()) - row.first;
    }
    for (int i = row.first; i < row.first + row.count; ++i) {
        int a = std::max(kept->runs[size_t(i)].first, x0);
        int b = std::min(kept->runs[size_t(i)].second, x1);
        if (a < b)
            run(a, b);
    }
}

// Sets count screen pixels to one colour, two to a 64-bit store: a plain loop of 32-bit stores
// is what the compiler makes of std::fill here, at half the speed.
void FillPixels(uint32_t* out, int count, uint32_t rgb) {
    const uint64_t two = uint64_t(rgb) * 0x0000000100000001ull;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        std::memcpy(out + i, &two, sizeof two);
        std::memcpy(out + i + 2, &two, sizeof two);
    }
    for (; i < count; ++i)
        out[i] = rgb;
}

// The first pixel in [a, b) of a row that is not rgb, or b; then the end of the last one. Most
// redrawn pixels hold their colour already, so whole chunks are compared with memcmp first.
constexpr int kChunk = 16;
int FirstOther(const uint32_t* row, int a, int b, uint32_t rgb) {
    uint32_t chunk[kChunk];
    std::fill_n(chunk, kChunk, rgb);
    while (b - a >= kChunk && std::memcmp(row + a, chunk, sizeof chunk) == 0)
        a += kChunk;
    while (a < b && row[a] == rgb)
        ++a;
    return a;
}
int LastOtherEnd(const uint32_t* row, int a, int b, uint32_t rgb) {
    uint32_t chunk[kChunk];
    std::fill_n(chunk, kChunk, rgb);
    while (b - a >= kChunk && std::memcmp(row + b - kChunk, chunk, sizeof chunk) == 0)
        b -= kChunk;
    while (b > a && row[b - 1] == rgb)
        --b;
    return b;
}
// The same for a row against the pixels meant for it (in[x] for out[x]).
int FirstDifference(const uint32_t* out, const uint32_t* in, int a, int b) {
    while (b - a >= kChunk && std::memcmp(out + a, in + a, kChunk * sizeof *out) == 0)
        a += kChunk;
    while (a < b && out[a] == in[a])
        ++a;
    return a;
}
int LastDifferenceEnd(const uint32_t* out, const uint32_t* in, int a, int b) {
    while (b - a >= kChunk &&
           std::memcmp(out + b - kChunk, in + b - kChunk, kChunk * sizeof *out) == 0)
        b -= kChunk;
    while (b > a && out[b - 1] == in[b - 1])
        --b;
    return b;
}

// Fills [a, b) of screen row y with rgb, writing and marking only the stretch between the first
// and the last pixel that changes.
void FillSpan(uint32_t* row, int y, int a, int b, uint32_t rgb, Touched& touched) {
    a = FirstOther(row, a, b, rgb);
    if (a == b)
        return;
    b = LastOtherEnd(row, a, b, rgb);
    FillPixels(row + a, b - a, rgb);
    touched.Add(a, y);
    touched.Add(b - 1, y);
}

// Copies in[a, b) to out[a, b) of screen row y, the same way.
void CopySpan(uint32_t* out, const uint32_t* in, int y, int a, int b, Touched& touched) {
    a = FirstDifference(out, in, a, b);
    if (a == b)
        return;
    b = LastDifferenceEnd(out, in, a, b);
    std::memcpy(out + a, in + a, size_t(b - a) * sizeof *out);
    touched.Add(a, y);
    touched.Add(b - 1, y);
}

// Pixels of one row of an image, by surface x.
uint8_t* ImageRow(const Surface& s, int y) {
    return s.image->pixels.data() + size_t(y) * s.image->width;
}

void FillRows(const Surface& s, const Rect& r, uint32_t rgb, Touched& touched) {
    if (s.screen != nullptr) {
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = s.screen + size_t(y) * s.stride;
            ForEachVisibleRun(s, y, r.left, r.right,
                              [&](int a, int b) { FillSpan(row, y, a, b, rgb, touched); });
        }
        return;
    }
    const uint8_t index = uint8_t(NearestIndex(*s.image, rgb));
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(ImageRow(s, y) + r.left, ImageRow(s, y) + r.right, index);
}

void CopyRows(const Surface& d, const Surface& src, int dx0, int dy0, int sx0, int sy0,
              const Rect& area, Touched& touched) {
    const int width = area.right - area.left;
    const int shift = sx0 - dx0;  // source x of a destination x, less the destination x
    if (src.screen != nullptr && d.screen != nullptr) {
        // Everything is read before anything is written, covered source pixels as black.
        std::vector<uint32_t> copy(size_t(width) * (area.bottom - area.top), 0);
        const int first = sx0 + area.left;
        for (int j = area.top; j < area.bottom; ++j) {
            uint32_t* out = copy.data() + size_t(j - area.top) * width;
            const uint32_t* in = src.screen + size_t(sy0 + j) * src.stride;
            ForEachVisibleRun(src, sy0 + j, first, sx0 + area.right, [&](int a, int b) {
                std::memcpy(out + (a - first), in + a, size_t(b - a) * sizeof *in);
            });
        }
        for (int j = area.top; j < area.bottom; ++j) {
            // in[x] is meant for out[x].
            const uint32_t* in = copy.data() + size_t(j - area.top) * width - (dx0 + area.left);
            uint32_t* out = d.screen + size_t(dy0 + j) * d.stride;
            ForEachVisibleRun(d, dy0 + j, dx0 + area.left, dx0 + area.right,
                              [&](int a, int b) { CopySpan(out, in, dy0 + j, a, b, touched); });
        }
        return;
    }
    if (d.screen != nullptr) {
        // A bitmap onto the screen: rows of its screen-pixel rendition.
        const uint32_t* pixels = src.bitmap->ScreenPixels();
        for (int j = area.top; j < area.bottom; ++j) {
            const uint32_t* in = pixels + size_t(sy0 + j) * src.image->width + shift;
            uint32_t* out = d.screen + size_t(dy0 + j) * d.stride;
            ForEachVisibleRun(d, dy0 + j, dx0 + area.left, dx0 + area.right,
                              [&](int a, int b) { CopySpan(out, in, dy0 + j, a, b, touched); });
        }
        return;
    }
    if (src.screen == nullptr) {
        // Bitmap to bitmap: each source index has one nearest destination index. The two may be
        // the same image, so pixels go one by one in reading order, as the plain form does.
        uint8_t nearest[16];
        for (int i = 0; i < 16; ++i)
            nearest[i] = uint8_t(NearestIndex(*d.image, src.image->palette[i] & 0xFFFFFF));
        for (int j = area.top; j < area.bottom; ++j) {
            const uint8_t* in = ImageRow(src, sy0 + j);
            uint8_t* out = ImageRow(d, dy0 + j);
            for (int x = dx0 + area.left; x < dx0 + area.right; ++x)
                out[x] = nearest[in[x + shift] & 0x0F];
        }
        return;
    }
    // The screen into a bitmap: runs of the same colour are common, so the last match is kept.
    bool known = false;
    uint32_t lastColour = 0;
    uint8_t lastIndex = 0;
    for (int j = area.top; j < area.bottom; ++j) {
        const uint32_t* in = src.screen + size_t(sy0 + j) * src.stride;
        uint8_t* out = ImageRow(d, dy0 + j);
        ForEachVisibleRun(src, sy0 + j, sx0 + area.left, sx0 + area.right, [&](int a, int b) {
            for (int x = a; x < b; ++x) {
                if (!known || in[x] != lastColour) {
                    known = true;
                    lastColour = in[x];
                    lastIndex = uint8_t(NearestIndex(*d.image, lastColour));
                }
                out[x - shift] = lastIndex;
            }
        });
    }
}

void GlyphRows(const Surface& s, const Glyph& glyph, int left, int top, uint32_t ink,
               Touched& touched) {
    const int x0 = std::max(left, s.clip.left), x1 = std::min(left + glyph.width, s.clip.right);
    const int y0 = std::max(top, s.clip.top), y1 = std::min(top + glyph.height, s.clip.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint8_t index = s.screen != nullptr ? 0 : uint8_t(NearestIndex(*s.image, ink));
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* bits = glyph.bits.data() + size_t(y - top) * glyph.width;
        int rowMin = INT_MAX, rowMax = INT_MIN;
        if (s.screen != nullptr) {
            uint32_t* out = s.screen + size_t(y) * s.stride;
            ForEachVisibleRun(s, y, x0, x1, [&](int a, int b) {
                // The ink's first and last pixel in the run, then every pixel between chosen
                // by mask rather than by branch: glyph bits follow no pattern a branch learns.
                while (a < b && !bits[a - left])
                    ++a;
                while (b > a && !bits[b - 1 - left])
                    --b;
                // Only ink that lands on another colour changes the row.
                for (int x = a; x < b; ++x) {
                    uint32_t mask = 0u - uint32_t(bits[x - left] != 0);
                    uint32_t value = (ink & mask) | (out[x] & ~mask);
                    bool changed = value != out[x];
                    out[x] = value;
                    rowMin = changed && x < rowMin ? x : rowMin;
                    rowMax = changed ? x : rowMax;
                }
            });
        } else {
            uint8_t* out = ImageRow(s, y);
            for (int x = x0; x < x1; ++x)
                if (bits[x - left])
                    out[x] = index;
        }
        if (rowMin <= rowMax) {
            minX = std::min(minX, rowMin);
            maxX = std::max(maxX, rowMax);
            minY = std::min(minY, y);
            maxY = y;
        }
    }
    if (minX <= maxX) {
        touched.Add(minX, minY);
        touched.Add(maxX, maxY);
    }
}

// Into a bitmap, cell by cell.
void CellRowsInBitmap(const Surface& s, const Rect& cell, const Glyph& glyph, int left, int top,
                      uint32_t ink, uint32_t paper) {
    const uint8_t inkIndex = uint8_t(NearestIndex(*s.image, ink));
    const uint8_t paperIndex = uint8_t(NearestIndex(*s.image, paper));
    for (int y = cell.top; y < cell.bottom; ++y) {
        uint8_t* out = ImageRow(s, y);
        for (int x = cell.left; x < cell.right; ++x)
            out[x] = Ink(glyph, left, top, x, y) ? inkIndex : paperIndex;
    }
}

// On the screen, the whole line at once: each row of it as it should be, compared with the
// screen's chunk by chunk and written only between its first and last differing pixel, so
// that text drawn over itself (the race's caption, every tick) costs one compare a row.
void CellRows(const Surface& s, const TextCell* cells, int count, int top, int bottom, uint32_t ink,
              uint32_t paper, Touched& touched) {
    const int x0 = std::max(cells[0].left, s.clip.left);
    const int x1 = std::min(cells[count - 1].right, s.clip.right);
    const int y0 = std::max(top, s.clip.top), y1 = std::min(bottom, s.clip.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int width = x1 - x0;
    uint32_t small[256];
    std::vector<uint32_t> large;
    uint32_t* wanted = Scratch(small, large, size_t(width));
    const uint32_t flip = ink ^ paper;
    for (int y = y0; y < y1; ++y) {
        uint32_t* out = s.screen + size_t(y) * s.stride;
        bool inked = false;
        for (int n = 0; n < count; ++n) {
            const TextCell& c = cells[n];
            const Glyph& glyph = *c.glyph;
            const int row = y - c.glyphTop;
            // The glyph's columns inside its cell and the clip.
            const int g0 = std::max({c.glyphLeft, c.left, x0});
            const int g1 = std::min({c.glyphLeft + glyph.width, c.right, x1});
            if (row < 0 || row >= glyph.height || g0 >= g1)
                continue;
            if (!inked) {
                FillPixels(wanted, width, paper);
                inked = true;
            }
            const uint8_t* bits = glyph.bits.data() + size_t(row) * glyph.width - c.glyphLeft;
            for (int x = g0; x < g1; ++x)
                wanted[x - x0] = paper ^ (flip & (0u - uint32_t(bits[x] != 0)));
        }
        if (!inked) {
            ForEachVisibleRun(s, y, x0, x1,
                              [&](int a, int b) { FillSpan(out, y, a, b, paper, touched); });
            continue;
        }
        const uint32_t* in = wanted - x0;  // in[x] is meant for out[x]
        ForEachVisibleRun(s, y, x0, x1, [&](int a, int b) { CopySpan(out, in, y, a, b, touched); });
    }
}

void LineRows(const Surface& s, int x0, int y0, int x, int y, bool dotted, int rop, uint32_t colour,
              Touched& touched) {
    // Into a bitmap the result depends only on the pixel's palette index.
    uint8_t nearest[16] = {};
    if (s.screen == nullptr)
        for (int i = 0; i < 16; ++i)
            nearest[i] = uint8_t(
                NearestIndex(*s.image, Combine(rop, s.image->palette[i] & 0xFFFFFF, colour)));
    // True when a screen pixel changed.
    auto plot = [&](int px, int py) {
        if (s.screen != nullptr) {
            uint32_t& pixel = s.screen[size_t(py) * s.stride + px];
            const uint32_t before = pixel;
            pixel = Combine(rop, pixel, colour);
            return pixel != before;
        }
        uint8_t& pixel = ImageRow(s, py)[px];
        pixel = nearest[pixel & 0x0F];
        return false;
    };
    if (y0 == y && x0 != x) {
        // Level: the pixels x0, x0 + step, ... up to x, the pen's pattern counted from x0.
        if (y < s.clip.top || y >= s.clip.bottom)
            return;
        const int step = x0 < x ? 1 : -1;
        const int a = std::max(step > 0 ? x0 : x + 1, s.clip.left);
        const int b = std::min(step > 0 ? x : x0 + 1, s.clip.right);
        int minX = INT_MAX, maxX = INT_MIN;
        const bool fill = !dotted && s.screen != nullptr && IgnoresDestination(rop);
        const uint32_t value = Combine(rop, 0, colour);
        ForEachVisibleRun(s, y, a, b, [&](int p, int q) {
            if (fill) {
                uint32_t* row = s.screen + size_t(y) * s.stride;
                p = FirstOther(row, p, q, value);
                if (p == q)
                    return;
                q = LastOtherEnd(row, p, q, value);
                FillPixels(row + p, q - p, value);
                minX = std::min(minX, p);
                maxX = std::max(maxX, q - 1);
                return;
            }
            for (int px = p; px < q; ++px) {
                int n = (px - x0) * step;
                if (dotted && (n / 2) % 2 == 1)
                    continue;
                if (plot(px, y)) {
                    minX = std::min(minX, px);
                    maxX = std::max(maxX, px);
                }
            }
        });
        if (minX <= maxX) {
            touched.Add(minX, y);
            touched.Add(maxX, y);
        }
        return;
    }
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int stepX = x0 < x ? 1 : -1, stepY = y0 < y ? 1 : -1;
    int error = dx + dy;
    int n = 0;
    while (x0 != x || y0 != y) {
        bool gap = dotted && (n / 2) % 2 == 1;
        if (!gap && s.Visible(x0, y0) && plot(x0, y0))
            touched.Add(x0, y0);
        ++n;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

}  // namespace

void FillSurface(const Surface& surface, Rect rect, uint32_t rgb, Touched& touched) {
    Rect r = Clipped(surface, rect);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (surface.frame->perPixel)
        FillPerPixel(surface, r, rgb, touched);
    else
        FillRows(surface, r, rgb, touched);
}

void CopySurface(const Surface& dest, const Surface& source, int destX, int destY, int sourceX,
                 int sourceY, const Rect& area, Touched& touched) {
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    if (dest.frame->perPixel)
        CopyPerPixel(dest, source, destX, destY, sourceX, sourceY, area, touched);
    else
        CopyRows(dest, source, destX, destY, sourceX, sourceY, area, touched);
}

void DrawGlyph(const Surface& surface, const Glyph& glyph, int left, int top, uint32_t ink,
               Touched& touched) {
    if (surface.frame->perPixel)
        GlyphPerPixel(surface, glyph, left, top, ink, touched);
    else
        GlyphRows(surface, glyph, left, top, ink, touched);
}

void DrawCells(const Surface& surface, const TextCell* cells, int count, int top, int bottom,
               uint32_t ink, uint32_t paper, Touched& touched) {
    if (count <= 0)
        return;
    if (!surface.frame->perPixel && surface.screen != nullptr) {
        CellRows(surface, cells, count, top, bottom, ink, paper, touched);
        return;
    }
    for (int n = 0; n < count; ++n) {
        const TextCell& c = cells[n];
        Rect r = Clipped(surface, {c.left, top, c.right, bottom});
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        if (surface.frame->perPixel)
            CellPerPixel(surface, r, *c.glyph, c.glyphLeft, c.glyphTop, ink, paper, touched);
        else
            CellRowsInBitmap(surface, r, *c.glyph, c.glyphLeft, c.glyphTop, ink, paper);
    }
}

bool DrawPixel(const Surface& surface, int x, int y, uint32_t rgb, uint32_t* now,
               Touched& touched) {
    Surface& s = const_cast<Surface&>(surface);
    bool visible = false;
    if (surface.frame->perPixel || surface.screen == nullptr) {
        visible = s.Visible(x, y);
    } else if (x >= s.clip.left && x < s.clip.right && y >= s.clip.top && y < s.clip.bottom) {
        // The row's owned stretches, kept for the window, rather than the map: a run of
        // single pixels down the screen (the track's distance ticks) then touches a few
        // small arrays instead of a line of the map per pixel.
        ForEachVisibleRun(s, y, x, x + 1, [&](int, int) { visible = true; });
    }
    if (!visible)
        return false;
    Put(s, x, y, rgb, touched);
    *now = s.Get(x, y);
    return true;
}

void DrawLine(const Surface& surface, int x0, int y0, int x1, int y1, bool dotted, int rop,
              uint32_t colour, Touched& touched) {
    if (surface.frame->perPixel)
        LinePerPixel(surface, x0, y0, x1, y1, dotted, rop, colour, touched);
    else
        LineRows(surface, x0, y0, x1, y1, dotted, rop, colour, touched);
}

}  // namespace platform
