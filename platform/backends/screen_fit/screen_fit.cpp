// The screen rule, placements, and the picture's pixels at a whole scale or area-averaged.
#include "platform/backends/screen_fit/screen_fit.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr int kDialogWidth = 640, kDialogHeight = 480;  // the screen the dialogs are made for
// How far a very thin area's screen reaches, in least sizes: a screen of the area's exact shape
// would be thousands of pixels long, and shrunk into a thin strip nothing of it could be read.
constexpr int kThinReach = 4;

// a * b / c rounded to the nearest, in 64 bits.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    // Halves round up, and the sum only works for values that are not negative, as the sizes
    // passed here are. 480 * 333 / 640 is 249.75: (159840 + 320) / 640 gives 250.
    return (a * b + c / 2) / c;
}

// a / b rounded towards minus infinity.
int FloorDiv(int64_t a, int64_t b) {
    // C++ division cuts towards zero, so a negative a is negated, divided rounding up and negated
    // back: -1 over 3 gives -1 and -3 over 3 also gives -1. b must be positive.
    return int(a >= 0 ? a / b : -((-a + b - 1) / b));
}

}  // namespace

ScreenAsk ScreenAskFor(const DisplayRequest& request) {
    ScreenAsk ask;
    ask.scale = std::max(request.scale, 0);
    // Both sides or neither: with only one side given, both stay 0, which FitScreen and FitWindow
    // read as no given screen.
    if (request.screenWidth > 0 && request.screenHeight > 0) {
        ask.screenWidth = request.screenWidth;
        ask.screenHeight = request.screenHeight;
    }
    // Each side falls back by itself, so a request with only a width is paired with the dialogs'
    // height.
    ask.leastWidth = request.wholeWidth > 0 ? request.wholeWidth : kDialogWidth;
    ask.leastHeight = request.wholeHeight > 0 ? request.wholeHeight : kDialogHeight;
    return ask;
}

Extent FitScreen(int areaWidth, int areaHeight, const ScreenAsk& ask) {
    const int64_t w = std::max(areaWidth, 1), h = std::max(areaHeight, 1);
    // A given screen wins over a given scale; the scale then matters only where the screen is
    // placed.
    if (ask.screenWidth > 0 && ask.screenHeight > 0)
        return Extent{ask.screenWidth, ask.screenHeight};
    // A given scale also overrules the least size: 1366 x 768 at 3 is a screen of 455 x 256. The
    // floor of 1 serves an area narrower than the scale.
    if (ask.scale > 0)
        return Extent{int(std::max<int64_t>(w / ask.scale, 1)),
                      int(std::max<int64_t>(h / ask.scale, 1))};
    const int64_t leastW = std::max(ask.leastWidth, 1), leastH = std::max(ask.leastHeight, 1);
    if (w >= leastW && h >= leastH) {
        // The tighter axis decides: 1920 x 1080 over 640 x 480 gives min(3, 2) = 2, a screen of
        // 960 x 540. Both quotients are at least 1 here, so the divisions below cannot be by zero.
        const int64_t scale = std::min(w / leastW, h / leastH);
        // The remainder is dropped and ends up as margin: 2561 x 1440 at scale 3 gives 853 x 480,
        // which shows 2559 pixels wide.
        return Extent{int(w / scale), int(h / scale)};
    }
    // Too small: the least screen widened (or heightened) to the area's shape, rounded up so
    // that it still holds the least screen, and shown shrunk.
    if (w * leastH >= h * leastW)
        return Extent{int(std::min((leastH * w + h - 1) / h, kThinReach * leastW)), int(leastH)};
    // The area is taller than the least shape: 300 x 600 gives 640 x 1280, while 100 x 1000 would
    // need a height of 6400 and stops at 4 * 480 = 1920.
    return Extent{int(leastW), int(std::min((leastW * h + w - 1) / w, kThinReach * leastH))};
}

WindowFit FitWindow(int workWidth, int workHeight, const ScreenAsk& ask, int preferredScale) {
    WindowFit fit;
    const bool given = ask.screenWidth > 0 && ask.screenHeight > 0;
    fit.screen.width = std::max(given ? ask.screenWidth : ask.leastWidth, 1);
    fit.screen.height = std::max(given ? ask.screenHeight : ask.leastHeight, 1);
    // A given scale skips the placement below, so the client may then be larger than the work
    // area.
    int scale = ask.scale;
    if (scale <= 0) {
        // Only the size and scale of this placement are used, not its position. A screen of 640 x
        // 480 on 1920 x 1040 gets scale 2, a client of 1280 x 960; a preferred scale of 1 holds it
        // at 640 x 480.
        const Placement p = PlaceScreen(fit.screen.width, fit.screen.height, workWidth, workHeight,
                                        preferredScale > 0 ? preferredScale : 0);
        if (p.scale == 0) {
            fit.clientWidth = p.width;
            fit.clientHeight = p.height;
            return fit;
        }
        scale = p.scale;
    }
    fit.clientWidth = fit.screen.width * scale;
    fit.clientHeight = fit.screen.height * scale;
    return fit;
}

Placement PlaceScreen(int screenWidth, int screenHeight, int areaWidth, int areaHeight,
                      int mostScale) {
    const int64_t sw = std::max(screenWidth, 1), sh = std::max(screenHeight, 1);
    const int64_t w = std::max(areaWidth, 1), h = std::max(areaHeight, 1);
    Placement p;
    // This is 0 as soon as one axis is too short for the screen, which leads to the shrunk cases.
    // The cap below cannot cause that, as it is at least 1 when applied.
    int64_t scale = std::min(w / sw, h / sh);
    if (mostScale > 0)
        scale = std::min<int64_t>(scale, mostScale);
    if (scale >= 1) {
        p.scale = int(scale);
        p.width = int(sw * scale);
        p.height = int(sh * scale);
    } else if (w * sh <= h * sw) {
        p.scale = 0;  // the width is what limits
        p.width = int(w);
        // The lower bound keeps a row visible for a very flat screen, whose height would round to
        // 0: 2000 x 10 shown 20 wide.
        p.height = int(std::clamp<int64_t>(MulDivRound(sh, w, sw), 1, h));
    } else {
        p.scale = 0;
        p.height = int(h);
        p.width = int(std::clamp<int64_t>(MulDivRound(sw, h, sh), 1, w));
    }
    // The picture is never larger than the area, so the margins are not negative; an odd pixel
    // left over goes to the right or the bottom.
    p.x = int((w - p.width) / 2);
    p.y = int((h - p.height) / 2);
    return p;
}

// Positions are multiplied by shown to stay whole: device pixel i spans [i * source, (i + 1) *
// source) and source pixel s spans [s * shown, (s + 1) * shown). With 5 shown as 2, the weights
// are 2, 2, 1 and then 1, 2, 2: the middle pixel is shared. shown must not be 0.
void ScaledPicture::Taps::Make(int source, int shown) {
    taps.clear();
    first.assign(1, 0);
    total = uint32_t(source);
    for (int i = 0; i < shown; ++i) {
        const int64_t from = int64_t(i) * source, to = int64_t(i + 1) * source;
        for (int64_t s = from / shown; s * shown < to && s < source; ++s) {
            const int64_t overlap = std::min(to, (s + 1) * shown) - std::max(from, s * shown);
            if (overlap > 0)
                taps.push_back(Tap{int(s), uint32_t(overlap)});
        }
        // Closes device pixel i: its taps run from first[i] up to first[i + 1], which is why the
        // list starts with a 0.
        first.push_back(uint32_t(taps.size()));
    }
}

void ScaledPicture::Set(int screenWidth, int screenHeight, const Placement& placement) {
    screenWidth_ = std::max(screenWidth, 1);
    screenHeight_ = std::max(screenHeight, 1);
    placement_ = placement;
    // The shrunk mappings divide by these sizes or build tables from them, so neither may be 0.
    placement_.width = std::max(placement_.width, 1);
    placement_.height = std::max(placement_.height, 1);
    // shrunk() reads placement_, so the new placement must be stored before this test.
    if (shrunk()) {
        tapsX_.Make(screenWidth_, placement_.width);
        tapsY_.Make(screenHeight_, placement_.height);
    } else {
        tapsX_ = Taps{};
        tapsY_ = Taps{};
    }
}

Rect ScaledPicture::Covered(const Rect& r) const {
    const int left = std::max(r.left, 0), top = std::max(r.top, 0);
    const int right = std::min(r.right, screenWidth_), bottom = std::min(r.bottom, screenHeight_);
    if (left >= right || top >= bottom)
        return Rect{};
    const Placement& p = placement_;
    if (!shrunk()) {
        const int s = p.scale;
        return Rect{p.x + left * s, p.y + top * s, p.x + right * s, p.y + bottom * s};
    }
    // Every device pixel whose source span reaches into the rectangle.
    auto first = [](int at, int shown, int source) { return int(int64_t(at) * shown / source); };
    // The start rounds down and the end rounds up, so that partly covered device pixels count too.
    // With 5 shown as 2, source column 2 gives 0 to 2, both device pixels, matching its two taps.
    // Rectangles that touch on the screen may therefore overlap here.
    auto end = [](int at, int shown, int source) {
        return int((int64_t(at) * shown + source - 1) / source);
    };
    return Rect{p.x + first(left, p.width, screenWidth_), p.y + first(top, p.height, screenHeight_),
                p.x + end(right, p.width, screenWidth_),
                p.y + end(bottom, p.height, screenHeight_)};
}

void ScaledPicture::ScreenPoint(int x, int y, int* screenX, int* screenY) const {
    const Placement& p = placement_;
    // Widened before the subtraction and the products below, which could overflow an int.
    const int64_t dx = int64_t(x) - p.x, dy = int64_t(y) - p.y;
    const int sx = shrunk() ? FloorDiv(dx * screenWidth_, p.width) : FloorDiv(dx, p.scale);
    const int sy = shrunk() ? FloorDiv(dy * screenHeight_, p.height) : FloorDiv(dy, p.scale);
    *screenX = std::clamp(sx, 0, screenWidth_ - 1);
    *screenY = std::clamp(sy, 0, screenHeight_ - 1);
}

// When shrunk, the position rounds up to the first device pixel that starts at or after the
// program pixel's edge: with 640 shown as 500, column 4 lies at 3.125 and gives 4. Unlike in
// ScreenPoint, nothing is clamped.
void ScaledPicture::DevicePoint(int screenX, int screenY, int* x, int* y) const {
    const Placement& p = placement_;
    if (!shrunk()) {
        *x = p.x + screenX * p.scale;
        *y = p.y + screenY * p.scale;
        return;
    }
    *x = p.x + int((int64_t(screenX) * p.width + screenWidth_ - 1) / screenWidth_);
    *y = p.y + int((int64_t(screenY) * p.height + screenHeight_ - 1) / screenHeight_);
}

void ScaledPicture::Row(const uint32_t* screen, int stride, int y, int x0, int x1,
                        uint32_t* out) const {
    const Placement& p = placement_;
    if (!shrunk()) {
        const int s = p.scale;
        const uint32_t* row = screen + size_t((y - p.y) / s) * size_t(stride);
        if (s == 1) {  // a piece of the screen's row as it is
            std::memcpy(out, row + (x0 - p.x), size_t(x1 - x0) * sizeof *out);
            return;
        }
        // Each program pixel s times, the first and the last perhaps only in part.
        int column = (x0 - p.x) / s;
        // The first run is what remains of a program pixel cut by x0: at scale 3, starting 4
        // pixels into the picture, column 1 has 2 left. The step adds the clipped n to x before n
        // goes back to s.
        for (int x = x0, n = s - (x0 - p.x) % s; x < x1; x += n, n = s, ++column) {
            n = std::min(n, x1 - x);
            std::fill_n(out, n, row[column]);
            out += n;
        }
        return;
    }
    const int dy = y - p.y;
    // Every device pixel's weights add up to this total, the screen's width times its height, so
    // an even colour comes out unchanged. Adding half rounds to the nearest.
    const uint64_t total = uint64_t(tapsX_.total) * tapsY_.total, half = total / 2;
    for (int x = x0; x < x1; ++x) {
        const int dx = x - p.x;
        uint64_t red = 0, green = 0, blue = 0;
        for (uint32_t ty = tapsY_.first[size_t(dy)]; ty < tapsY_.first[size_t(dy) + 1]; ++ty) {
            const Taps::Tap& rowTap = tapsY_.taps[ty];
            // Rows are reached only through stride, so a stride of 0 repeats one row for the whole
            // screen, as the SDL backend does before its first present.
            const uint32_t* from = screen + size_t(rowTap.source) * size_t(stride);
            uint64_t r = 0, g = 0, b = 0;
            for (uint32_t tx = tapsX_.first[size_t(dx)]; tx < tapsX_.first[size_t(dx) + 1]; ++tx) {
                const uint32_t pixel = from[tapsX_.taps[tx].source];
                const uint32_t weight = tapsX_.taps[tx].weight;
                r += uint64_t(pixel >> 16 & 0xFF) * weight;
                g += uint64_t(pixel >> 8 & 0xFF) * weight;
                b += uint64_t(pixel & 0xFF) * weight;
            }
            // Each row's sum, already weighted across, is weighted by the row's own share, so a
            // source pixel counts by the area it has inside the device pixel.
            red += r * rowTap.weight;
            green += g * rowTap.weight;
            blue += b * rowTap.weight;
        }
        *out++ = uint32_t((red + half) / total) << 16 | uint32_t((green + half) / total) << 8 |
                 uint32_t((blue + half) / total);
    }
}

bool PointerTrack::Moved(int x, int y) {
    // Without known_, a first report at 0, 0 would equal the initial position and be taken for no
    // movement.
    const bool moved = !known_ || x != x_ || y != y_;
    known_ = true;
    x_ = x;
    y_ = y;
    return moved;
}

}  // namespace platform
