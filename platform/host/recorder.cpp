// The GIF recorder: each tick's changes written as a frame as they come, the file put together
// at the end behind its colour table.
#include "platform/host/recorder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/context.h"
#include "platform/formats/gif_lzw.h"
#include "platform/os/os.h"
#include "platform/gdi/gdi_internal.h"

namespace platform {

namespace {

// Hundredths of a second per timer tick (the saver's 200 ms).
constexpr int kTickDelay = 20;
// The most that one frame's delay field holds.
constexpr int kMaxDelay = 65535;
// Colours 0..254 are real; 255 marks "unchanged since the previous frame" while a frame is
// made and becomes that frame's transparent index when it is written.
constexpr int kMaxColours = 255;
constexpr uint8_t kUnchanged = 255;
// No screen colour: its top byte is set.
constexpr uint32_t kNoColour = 0xFFFFFFFF;

// The smallest colour table (a power of two, at least 2) with room for count colours and one
// index more, for the transparent pixels.
int TableSize(int count) {
    int size = 2;
    while (size < count + 1)
        size *= 2;
    return size;
}
int Bits(int tableSize) {
    int bits = 1;
    while ((1 << bits) < tableSize)
        ++bits;
    return bits;
}

void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

// The frame made last, held until the next change or the end says how long it shows.
struct Frame {
    bool held = false;
    Rect rect;
    int delay = kTickDelay;
    int tableSize = 2;  // of the colours known when it was made: its codes' width
    bool usesUnchanged = false;
};

struct Recording {
    bool active = false;
    bool started = false;  // the first frame is made
    std::string path;
    std::string partPath;  // the frames, as they are written
    std::string newPath;   // the whole file, put together at the end
    FILE* file = nullptr;
    bool failed = false;
    int width = 0, height = 0;
    std::vector<uint32_t> previous;  // the screen as last recorded, 0x00RRGGBB
    std::vector<uint32_t> colours;   // the palette, 0x00RRGGBB
    std::unordered_map<uint32_t, uint8_t> colourIndex;
    // The last colours looked up, one per slot of a hash of the colour: most lookups end here.
    std::array<uint32_t, 1024> cachedColour;
    std::array<uint8_t, 1024> cachedIndex;
    // Each row's changed pixels [first, end) since the previous recording, for the rows of the
    // last changed box.
    std::vector<std::pair<int, int>> changed;
    Frame frame;
    std::vector<uint8_t> indices;  // the held frame's pixels, top row first
    std::vector<uint8_t> bytes;    // a frame's file bytes, on their way out
    GifLzwEncoder lzw;

    // Forgets everything; files still open are closed and removed.
    void Abandon() {
        if (file != nullptr) {
            std::fclose(file);
            std::remove(partPath.c_str());
        }
        if (!newPath.empty())
            std::remove(newPath.c_str());
        file = nullptr;
        active = started = failed = false;
        path.clear();
        partPath.clear();
        newPath.clear();
        width = height = 0;
        previous.clear();
        colours.clear();
        colourIndex.clear();
        cachedColour.fill(kNoColour);
        changed.clear();
        frame = Frame{};
        indices.clear();
    }
    Recording() { cachedColour.fill(kNoColour); }
    ~Recording() { Abandon(); }
};

Recording& State() {
    return Current().Get<Recording>();
}

int Distance(uint32_t a, uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

uint8_t IndexOf(Recording& rec, uint32_t pixel) {
    pixel &= 0xFFFFFF;
    const size_t slot = (pixel * 2654435761u) >> 22;
    if (rec.cachedColour[slot] == pixel)
        return rec.cachedIndex[slot];
    uint8_t index = 0;
    if (auto it = rec.colourIndex.find(pixel); it != rec.colourIndex.end()) {
        index = it->second;
    } else if (int(rec.colours.size()) < kMaxColours) {
        index = uint8_t(rec.colours.size());
        rec.colours.push_back(pixel);
        rec.colourIndex.emplace(pixel, index);
    } else {
        // The table is full: the nearest colour stands in, remembered so it is looked up once.
        int best = Distance(pixel, rec.colours[0]);
        for (size_t i = 1; i < rec.colours.size(); ++i) {
            int d = Distance(pixel, rec.colours[i]);
            if (d < best) {
                best = d;
                index = uint8_t(i);
            }
        }
        rec.colourIndex.emplace(pixel, index);
    }
    rec.cachedColour[slot] = pixel;
    rec.cachedIndex[slot] = index;
    return index;
}

// The first x from `from` on (up to end) where the colours of now and was differ, looked for
// eight pixels at a time.
int SameUntil(const uint32_t* now, const uint32_t* was, int from, int end) {
    int x = from;
    for (; x + 8 <= end; x += 8) {
        uint32_t differ = 0;
        for (int k = 0; k < 8; ++k)
            differ |= now[x + k] ^ was[x + k];
        if ((differ & 0xFFFFFF) != 0)
            break;
    }
    while (x < end && ((now[x] ^ was[x]) & 0xFFFFFF) == 0)
        ++x;
    return x;
}

// The bounding rectangle of the pixels inside box that differ from the previous recording;
// empty if none. Nothing outside box changed (the screen's changed rectangles say so). Keeps
// each row's changed span in rec.changed.
Rect ChangedRect(Recording& rec, const uint32_t* pixels, const Rect& box) {
    Rect r{rec.width, rec.height, 0, 0};
    rec.changed.resize(size_t(rec.height));
    for (int y = box.top; y < box.bottom; ++y) {
        const uint32_t* now = pixels + size_t(y) * rec.width;
        const uint32_t* was = rec.previous.data() + size_t(y) * rec.width;
        const int x = SameUntil(now, was, box.left, box.right);
        if (x == box.right) {
            rec.changed[size_t(y)] = {x, x};
            continue;
        }
        int last = box.right - 1;
        while (((now[last] ^ was[last]) & 0xFFFFFF) == 0)
            --last;
        rec.changed[size_t(y)] = {x, last + 1};
        r.left = std::min(r.left, x);
        r.right = std::max(r.right, last + 1);
        r.top = std::min(r.top, y);
        r.bottom = y + 1;
    }
    if (r.left >= r.right)
        return Rect{};
    return r;
}

void WriteOut(Recording& rec, const std::vector<uint8_t>& bytes) {
    if (!rec.failed && std::fwrite(bytes.data(), 1, bytes.size(), rec.file) != bytes.size())
        rec.failed = true;
}

// Writes the held frame: its control block (delay, transparency), its descriptor and its
// pixels, compressed at the width of the colours known when it was made. The transparent index
// is the last of that table, past every colour the frame uses.
void WriteHeldFrame(Recording& rec) {
    Frame& f = rec.frame;
    if (!f.held)
        return;
    f.held = false;
    const int transparent = f.tableSize - 1;
    const int w = f.rect.right - f.rect.left, h = f.rect.bottom - f.rect.top;
    std::vector<uint8_t>& out = rec.bytes;
    out.clear();
    // Graphic control: "do not dispose", each frame painting over the previous picture.
    out.insert(out.end(), {0x21, 0xF9, 0x04, uint8_t(0x04 | (f.usesUnchanged ? 1 : 0))});
    PutWord(out, f.delay);
    out.push_back(f.usesUnchanged ? uint8_t(transparent) : 0);
    out.push_back(0);
    out.push_back(0x2C);
    PutWord(out, f.rect.left);
    PutWord(out, f.rect.top);
    PutWord(out, w);
    PutWord(out, h);
    out.push_back(0);  // no colour table of its own, not interlaced
    rec.lzw.Encode(rec.indices.data(), size_t(w) * size_t(h), Bits(f.tableSize), out, kUnchanged,
                   transparent);
    WriteOut(rec, out);
}

// The file's start: the screen and its colour table, then the loop, like the saver itself.
std::vector<uint8_t> Header(const Recording& rec) {
    const int tableSize = TableSize(int(rec.colours.size()));
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, rec.width);
    PutWord(out, rec.height);
    out.push_back(uint8_t(0x80 | (7 << 4) | (Bits(tableSize) - 1)));  // 8 bits per primary
    out.push_back(0);                                                 // background
    out.push_back(0);                                                 // aspect
    for (int i = 0; i < tableSize; ++i) {
        const uint32_t c = size_t(i) < rec.colours.size() ? rec.colours[size_t(i)] : 0;
        out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    static const uint8_t kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                    'E',  '2',  '.',  '0', 3,   1,   0,   0,   0};
    out.insert(out.end(), std::begin(kLoop), std::end(kLoop));
    return out;
}

// Writes the header, then the frames after it, then the trailer; false on any failure.
bool PutTogether(Recording& rec) {
    FILE* whole = std::fopen(rec.newPath.c_str(), "wb");
    if (whole == nullptr)
        return false;
    const std::vector<uint8_t> header = Header(rec);
    bool ok = std::fwrite(header.data(), 1, header.size(), whole) == header.size();
    std::rewind(rec.file);
    std::vector<uint8_t> buffer(1 << 16);
    while (ok) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), rec.file);
        if (n == 0) {
            ok = !std::ferror(rec.file);
            break;
        }
        ok = std::fwrite(buffer.data(), 1, n, whole) == n;
    }
    ok = ok && std::fputc(0x3B, whole) != EOF;
    return std::fclose(whole) == 0 && ok;
}

}  // namespace

bool StartRecording(const std::string& path, std::string* error) {
    Recording& rec = State();
    rec.Abandon();
    // The frames go beside the target as they come; the whole file is put together and renamed
    // at the end, so a failed run leaves no broken file.
    std::string partPath = path + ".part";
    FILE* file = std::fopen(partPath.c_str(), "w+b");
    if (file == nullptr) {
        if (error != nullptr)
            *error = "cannot create the recording " + path;
        return false;
    }
    rec.active = true;
    rec.path = path;
    rec.partPath = partPath;
    rec.file = file;
    return true;
}

void RecordFrame() {
    Recording& rec = State();
    if (!rec.active)
        return;
    Screen& screen = GetScreen();
    const uint32_t* pixels = screen.pixels.data();
    const Rect box = screen.changedBox;
    screen.changedBox = Rect{};

    Rect rect;
    const bool first = !rec.started;
    if (first) {
        rec.started = true;
        rec.width = screen.width;
        rec.height = screen.height;
        rec.previous.assign(pixels, pixels + size_t(rec.width) * rec.height);
        rect = Rect{0, 0, rec.width, rec.height};
    } else {
        rect = box.left < box.right ? ChangedRect(rec, pixels, box) : Rect{};
        if (rect.left >= rect.right) {
            if (rec.frame.delay + kTickDelay <= kMaxDelay) {
                rec.frame.delay += kTickDelay;
                return;
            }
            // The delay field is full: a one-pixel frame that changes nothing carries on.
            rect = Rect{0, 0, 1, 1};
        }
    }
    WriteHeldFrame(rec);

    Frame& frame = rec.frame;
    frame = Frame{};
    frame.held = true;
    frame.rect = rect;
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    rec.indices.resize(size_t(w) * h);
    // Runs of one colour are the rule: the last lookup is kept.
    uint32_t lastColour = kNoColour;
    uint8_t lastIndex = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const size_t row = size_t(y) * rec.width;
        const uint32_t* now = pixels + row;
        uint32_t* was = rec.previous.data() + row;
        // out[x - left] is the frame's pixel at screen column x.
        uint8_t* out = rec.indices.data() + size_t(y - rect.top) * w;
        const int left = rect.left;
        // Unchanged pixels inside the rectangle are left transparent: long runs of one index
        // compress to almost nothing. Outside the row's changed span nothing changed.
        const int right = rect.right;
        int from = left, to = right;
        if (!first) {
            const bool inBox = y >= box.top && y < box.bottom;
            from = inBox ? std::max(rec.changed[size_t(y)].first, left) : right;
            to = inBox ? std::min(rec.changed[size_t(y)].second, right) : right;
            to = std::max(from, to);
            if (from > left || to < right)
                frame.usesUnchanged = true;
            std::memset(out, kUnchanged, size_t(from - left));
            std::memset(out + (to - left), kUnchanged, size_t(right - to));
        }
        int x = from;
        while (x < to) {
            const int same = first ? x : SameUntil(now, was, x, to);
            if (same > x) {
                std::memset(out + (x - left), kUnchanged, size_t(same - x));
                frame.usesUnchanged = true;
                x = same;
            }
            for (; x < to && (first || ((now[x] ^ was[x]) & 0xFFFFFF) != 0); ++x) {
                if ((now[x] & 0xFFFFFF) != lastColour) {
                    lastColour = now[x] & 0xFFFFFF;
                    lastIndex = IndexOf(rec, lastColour);
                }
                out[x - left] = lastIndex;
            }
        }
        std::memcpy(was + from, now + from, size_t(to - from) * sizeof(uint32_t));
    }
    frame.tableSize = TableSize(int(rec.colours.size()));
}

bool FinishRecording() {
    Recording& rec = State();
    if (!rec.active)
        return false;
    // A run that ended before its first tick still gives a picture of the screen.
    if (!rec.started)
        RecordFrame();
    WriteHeldFrame(rec);
    rec.newPath = rec.path + ".new";
    bool ok = !rec.failed && std::fflush(rec.file) == 0 && PutTogether(rec);
    ok = std::fclose(rec.file) == 0 && ok;
    rec.file = nullptr;
    std::remove(rec.partPath.c_str());
    std::string error;
    if (!ok || !os::RenameFile(rec.newPath, rec.path, &error))
        ok = false;
    rec.Abandon();  // removes what is left of a failure
    return ok;
}

}  // namespace platform
