// The GIF recorder: frames of the screen kept as palette indices, written at the end.
#include "platform/host/recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/core/context.h"
#include "platform/gdi/gdi_internal.h"

namespace platform {

namespace {

// Hundredths of a second per timer tick (the saver's 200 ms).
constexpr int kTickDelay = 20;
// The most that one frame's delay field holds.
constexpr int kMaxDelay = 65535;
// Colours 0..254 are real; 255 marks "unchanged since the previous frame" while recording and
// becomes the transparent index (just past the last real colour) when the file is written.
constexpr int kMaxColours = 255;
constexpr uint8_t kUnchanged = 255;

struct Frame {
    Rect rect;
    std::vector<uint8_t> indices;  // rect's pixels, top row first
    int delay = kTickDelay;
    bool usesUnchanged = false;
};

struct Recording {
    bool active = false;
    std::string path;
    std::string partPath;
    FILE* file = nullptr;
    int width = 0, height = 0;
    std::vector<uint32_t> previous;  // the screen as last recorded, 0x00RRGGBB
    std::vector<uint32_t> colours;   // the palette, 0x00RRGGBB
    std::unordered_map<uint32_t, uint8_t> colourIndex;
    std::vector<Frame> frames;

    // Forgets everything; a file still open is closed and removed.
    void Abandon() {
        if (file != nullptr) {
            std::fclose(file);
            std::remove(partPath.c_str());
        }
        file = nullptr;
        active = false;
        path.clear();
        partPath.clear();
        width = height = 0;
        previous.clear();
        colours.clear();
        colourIndex.clear();
        frames.clear();
    }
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
    auto it = rec.colourIndex.find(pixel);
    if (it != rec.colourIndex.end())
        return it->second;
    uint8_t index = 0;
    if (int(rec.colours.size()) < kMaxColours) {
        index = uint8_t(rec.colours.size());
        rec.colours.push_back(pixel);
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
    }
    rec.colourIndex.emplace(pixel, index);
    return index;
}

// The bounding rectangle of the pixels that differ from the previous recording; empty if none.
Rect ChangedRect(const Recording& rec, const uint32_t* pixels) {
    Rect r{rec.width, rec.height, 0, 0};
    for (int y = 0; y < rec.height; ++y) {
        const uint32_t* now = pixels + size_t(y) * rec.width;
        const uint32_t* was = rec.previous.data() + size_t(y) * rec.width;
        int x = 0;
        while (x < rec.width && now[x] == was[x])
            ++x;
        if (x == rec.width)
            continue;
        int last = rec.width - 1;
        while (now[last] == was[last])
            --last;
        r.left = std::min(r.left, x);
        r.right = std::max(r.right, last + 1);
        r.top = std::min(r.top, y);
        r.bottom = y + 1;
    }
    if (r.left >= r.right)
        return Rect{};
    return r;
}

int WriteBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    FILE* file = static_cast<FILE*>(gif->UserData);
    return int(std::fwrite(bytes, 1, size_t(count), file));
}

// Writes the recording through giflib; false on any failure.
bool WriteGif(Recording& rec) {
    const int transparent = int(rec.colours.size());
    int tableSize = 2;
    while (tableSize < transparent + 1)
        tableSize *= 2;
    std::vector<GifColorType> table(size_t(tableSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < rec.colours.size(); ++i)
        table[i] = GifColorType{GifByteType(rec.colours[i] >> 16), GifByteType(rec.colours[i] >> 8),
                                GifByteType(rec.colours[i])};

    int error = 0;
    GifFileType* gif = EGifOpen(rec.file, WriteBytes, &error);
    if (gif == nullptr)
        return false;
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
    bool ok = map != nullptr && EGifPutScreenDesc(gif, rec.width, rec.height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);

    // Played in a loop, like the saver itself.
    static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kLoopName, kLoopName) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;

    std::vector<GifByteType> line;
    for (const Frame& frame : rec.frames) {
        if (!ok)
            break;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;  // each frame paints over the previous picture
        control.UserInputFlag = false;
        control.DelayTime = frame.delay;
        control.TransparentColor = frame.usesUnchanged ? transparent : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        const int w = frame.rect.right - frame.rect.left;
        const int h = frame.rect.bottom - frame.rect.top;
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, frame.rect.left, frame.rect.top, w, h, false, nullptr) == GIF_OK;
        line.resize(size_t(w));
        for (int y = 0; ok && y < h; ++y) {
            const uint8_t* src = frame.indices.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x)
                line[x] = src[x] == kUnchanged ? GifByteType(transparent) : src[x];
            ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
        }
    }
    // Closing writes the trailer; it does not close our FILE.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok;
}

}  // namespace

bool StartRecording(const std::string& path, std::string* error) {
    Recording& rec = State();
    rec.Abandon();
    // Written beside the target and renamed at the end, so a failed run leaves no broken file.
    std::string partPath = path + ".part";
    FILE* file = std::fopen(partPath.c_str(), "wb");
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
    const Screen& screen = GetScreen();
    const uint32_t* pixels = screen.pixels.data();

    Frame frame;
    if (rec.frames.empty()) {
        rec.width = screen.width;
        rec.height = screen.height;
        frame.rect = Rect{0, 0, rec.width, rec.height};
    } else {
        frame.rect = ChangedRect(rec, pixels);
        if (frame.rect.left >= frame.rect.right) {
            Frame& last = rec.frames.back();
            if (last.delay + kTickDelay <= kMaxDelay) {
                last.delay += kTickDelay;
                return;
            }
            // The delay field is full: a one-pixel frame that changes nothing carries on.
            frame.rect = Rect{0, 0, 1, 1};
        }
    }
    const int w = frame.rect.right - frame.rect.left;
    const int h = frame.rect.bottom - frame.rect.top;
    frame.indices.resize(size_t(w) * h);
    const bool first = rec.frames.empty();
    for (int y = 0; y < h; ++y) {
        size_t row = size_t(frame.rect.top + y) * rec.width + frame.rect.left;
        for (int x = 0; x < w; ++x) {
            uint32_t pixel = pixels[row + x] & 0xFFFFFF;
            uint8_t& out = frame.indices[size_t(y) * w + x];
            // Unchanged pixels inside the rectangle are left transparent: long runs of one
            // index compress to almost nothing.
            if (!first && pixel == (rec.previous[row + x] & 0xFFFFFF)) {
                out = kUnchanged;
                frame.usesUnchanged = true;
            } else {
                out = IndexOf(rec, pixel);
            }
        }
    }
    rec.previous.assign(pixels, pixels + size_t(rec.width) * rec.height);
    rec.frames.push_back(std::move(frame));
}

bool FinishRecording() {
    Recording& rec = State();
    if (!rec.active)
        return false;
    // A run that ended before its first tick still gives a picture of the screen.
    if (rec.frames.empty())
        RecordFrame();
    bool ok = WriteGif(rec);
    ok = std::fclose(rec.file) == 0 && ok;
    rec.file = nullptr;
    if (!ok || std::rename(rec.partPath.c_str(), rec.path.c_str()) != 0) {
        std::remove(rec.partPath.c_str());
        ok = false;
    }
    rec.Abandon();
    return ok;
}

}  // namespace platform
