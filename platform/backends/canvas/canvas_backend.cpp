// The canvas backend: JavaScript of its own (EM_JS) keeps the canvas, the listeners and a queue
// of input on the module; C++ turns that queue into InputEvents.
#include "platform/backends/canvas/canvas_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/backends/screen_fit/screen_fit.h"

namespace {

// The JavaScript side. Events wait in Module.fendashInput as flat records of kFields numbers.
constexpr int kFields = 8;
enum Field { kKind, kKey, kModifiers, kUnusedField, kX, kY, kButton, kSpare };
enum JsKind { kJsKeyDown = 1, kJsKeyUp, kJsMove, kJsButtonDown, kJsButtonUp, kJsQuit };
constexpr int kAlt = 1, kShift = 2, kCtrl = 4;

// clang-format off
EM_JS(void, fendash_canvas_open, (int desktop, int screenWidth, int screenHeight), {
    var canvas = document.getElementById('screen');
    if (!canvas) {
        canvas = document.createElement('canvas');
        canvas.id = 'screen';
        document.body.appendChild(canvas);
    }
    // Placed in device pixels by fendash_canvas_place, out of the page's own layout.
    canvas.style.position = 'fixed';
    canvas.style.imageRendering = 'pixelated';
    canvas.style.display = 'block';
    // A finger on the screen is a pointer like the mouse: no panning or zooming instead.
    canvas.style.touchAction = 'none';
    canvas.tabIndex = 0;
    var context = canvas.getContext('2d', {alpha: false});
    var input = [];
    // The program's screen, which the canvas shows whole (scaled up or down), for the page.
    var state = {canvas: canvas, context: context, image: null, input: input,
                 screen: {width: screenWidth, height: screenHeight},
                 fill: desktop ? '#c0c0c0' : '#000000', resized: false, wake: null,
                 listeners: []};
    Module.fendashCanvas = state;
    function wake() {
        if (state.wake) { var w = state.wake; state.wake = null; w(); }
    }
    function modifiers(e) { return (e.altKey ? 1 : 0) | (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0); }
    function kept(e) { return e.keyCode == 116 || e.keyCode == 122 || e.keyCode == 123; }
    function key(kind) {
        return function(e) {
            if (kept(e)) return;
            e.preventDefault();
            input.push(kind, e.keyCode & 0xFF, modifiers(e), 0, 0, 0, 0, 0);
            wake();
        };
    }
    // Pointer events, so that a finger or a pen acts as the mouse does, from the touch on
    // (a browser makes mouse events of a finger only after a whole tap). A second mouse button
    // pressed or let go while another is down comes as a move with that button. The pointer
    // goes in the page's device pixels; the program's pixel under it is worked out by the
    // screen rule's placement.
    function pointer(kind) {
        return function(e) {
            if (!e.isPrimary || e.button > 2) return;
            var k = kind;
            if (k == 3 && e.button >= 0)
                k = (e.buttons & [1, 4, 2][e.button]) ? 4 : 5;
            var ratio = window.devicePixelRatio || 1;
            var x = Math.floor(e.clientX * ratio);
            var y = Math.floor(e.clientY * ratio);
            input.push(k, 0, modifiers(e), 0, x, y, e.button == 2 ? 1 : e.button == 1 ? 2 : 0, 0);
            wake();
        };
    }
    function listen(target, name, handler) {
        target.addEventListener(name, handler);
        state.listeners.push([target, name, handler]);
    }
    listen(window, 'keydown', key(1));
    listen(window, 'keyup', key(2));
    listen(canvas, 'pointermove', pointer(3));
    listen(canvas, 'pointerdown', pointer(4));
    listen(canvas, 'pointerup', pointer(5));
    listen(canvas, 'contextmenu', function(e) { e.preventDefault(); });
    // The page ends the program in order (hidden, closed): as a termination signal would.
    state.quit = function() {
        input.push(6, 0, 0, 0, 0, 0, 0, 0);
        wake();
    };
    if (Module.quitWhenOpen) state.quit();
    // A new size of the page (the browser's window, full screen entered or left, a zoom that
    // changes devicePixelRatio): the program places its screen again.
    listen(window, 'resize', function() { state.resized = true; wake(); });
    canvas.focus();
});

// Gives the canvas width x height pixels (cleared to the fill when that changes them) and
// shows it at x, y, shownWidth x shownHeight device pixels of the page; true when the canvas's
// pixels were made again and must all be drawn.
EM_JS(int, fendash_canvas_place, (int width, int height, int x, int y, int shownWidth,
                                  int shownHeight), {
    var state = Module.fendashCanvas;
    var canvas = state.canvas;
    var ratio = window.devicePixelRatio || 1;
    canvas.style.left = (x / ratio) + 'px';
    canvas.style.top = (y / ratio) + 'px';
    canvas.style.width = (shownWidth / ratio) + 'px';
    canvas.style.height = (shownHeight / ratio) + 'px';
    if (state.image && canvas.width == width && canvas.height == height)
        return 0;
    canvas.width = width;
    canvas.height = height;
    state.context.fillStyle = state.fill;
    state.context.fillRect(0, 0, width, height);
    state.image = state.context.createImageData(width, height);
    return 1;
});

// True once after the page changed size.
EM_JS(int, fendash_canvas_resized, (), {
    var state = Module.fendashCanvas;
    var resized = state.resized;
    state.resized = false;
    return resized ? 1 : 0;
});

EM_JS(void, fendash_canvas_close, (), {
    var state = Module.fendashCanvas;
    if (state) {
        state.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
        // The program's windows are gone: the page shows black, as the desktop's screen would.
        state.context.fillStyle = '#000000';
        state.context.fillRect(0, 0, state.canvas.width, state.canvas.height);
        Module.fendashCanvas = null;
    }
    if (Module.onProgramEnded) Module.onProgramEnded();
});

// Puts a rectangle of pixels (stride words a row, at the canvas's own coordinates) on the canvas.
EM_JS(void, fendash_canvas_put, (const uint32_t* pixels, int stride, int left, int top, int right,
                                 int bottom), {
    var state = Module.fendashCanvas;
    var data = state.image.data;
    var width = state.canvas.width;
    var words = HEAPU32;
    for (var y = top; y < bottom; ++y) {
        var from = (pixels >> 2) + y * stride + left;
        var to = (y * width + left) * 4;
        for (var x = left; x < right; ++x, ++from, to += 4) {
            var p = words[from];
            data[to] = (p >> 16) & 0xFF;
            data[to + 1] = (p >> 8) & 0xFF;
            data[to + 2] = p & 0xFF;
            data[to + 3] = 0xFF;
        }
    }
    state.context.putImageData(state.image, 0, 0, left, top, right - left, bottom - top);
});

// Gives the thread back to the browser until input arrives or ms pass. It must reach
// handleSleep on every call: Asyncify calls it again to resume, and that call ends the resume.
EM_JS(void, fendash_canvas_wait, (int ms), {
    var state = Module.fendashCanvas;
    Asyncify.handleSleep(function(wakeUp) {
        var timer = setTimeout(function() { state.wake = null; wakeUp(); }, ms);
        state.wake = function() { clearTimeout(timer); wakeUp(); };
    });
});

EM_JS(int, fendash_canvas_pending, (), { return Module.fendashCanvas.input.length; });

// Moves up to max records of the queue into out; their count.
EM_JS(int, fendash_canvas_take, (int32_t* out, int max), {
    var input = Module.fendashCanvas.input;
    var n = Math.min(max, Math.floor(input.length / 8));
    for (var i = 0; i < n * 8; ++i) HEAP32[(out >> 2) + i] = input[i];
    input.splice(0, n * 8);
    return n;
});

// The page in device pixels, so that each program pixel is a whole block of them whatever
// devicePixelRatio is.
EM_JS(int, fendash_page_width, (), {
    return Math.max(1, Math.floor(window.innerWidth * (window.devicePixelRatio || 1)));
});
EM_JS(int, fendash_page_height, (), {
    return Math.max(1, Math.floor(window.innerHeight * (window.devicePixelRatio || 1)));
});
// clang-format on

}  // namespace

namespace platform::canvas {

namespace {

class CanvasBackend : public Backend {
  public:
    CanvasBackend(int screenWidth, int screenHeight, const ScreenAsk& ask)
        : screenWidth_(screenWidth), screenHeight_(screenHeight), ask_(ask) {}
    ~CanvasBackend() override { fendash_canvas_close(); }

    // Places the screen on the page as it is now, by the screen rule: at a whole scale the
    // canvas holds the program's pixels and the browser repeats them (pixelated), shrunk it
    // holds the page's device pixels of the picture, area-averaged here.
    void Place() {
        const Placement onPage = PlaceScreen(screenWidth_, screenHeight_, fendash_page_width(),
                                             fendash_page_height(), ask_.scale);
        pointer_.Set(screenWidth_, screenHeight_, onPage);
        const bool shrunk = onPage.scale == 0;
        picture_.Set(screenWidth_, screenHeight_,
                     shrunk ? Placement{0, 0, onPage.width, onPage.height, 0}
                            : Placement{0, 0, screenWidth_, screenHeight_, 1});
        const Placement& canvas = picture_.placement();
        const bool made = fendash_canvas_place(canvas.width, canvas.height, onPage.x, onPage.y,
                                               onPage.width, onPage.height) != 0;
        if (shrunk)
            shrunk_.resize(size_t(canvas.width) * size_t(canvas.height));
        if (made && frame_ != nullptr)
            Put(Rect{0, 0, screenWidth_, screenHeight_});
    }

    uint64_t NowMs() override { return uint64_t(emscripten_get_now()); }

    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override {
        uint64_t now = NowMs();
        if (deadlineMs > now && fendash_canvas_pending() == 0)
            fendash_canvas_wait(int(std::min<uint64_t>(deadlineMs - now, 1000)));
        if (fendash_canvas_resized())
            Place();
        int32_t records[16 * kFields];
        int n;
        while ((n = fendash_canvas_take(records, 16)) > 0)
            for (int i = 0; i < n; ++i)
                Translate(&records[i * kFields], out);
    }

    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override {
        if (width != screenWidth_ || height != screenHeight_)
            return;       // not the screen this backend gave
        frame_ = pixels;  // it stays in place: drawn again from there after a resize
        for (const Rect& r : dirty)
            Put(r);
    }

    void SetCursorVisible(bool visible) override {
        MAIN_THREAD_EM_ASM(
            {
                var s = Module.fendashCanvas;
                if (s)
                    s.canvas.style.cursor = $0 ? 'default' : 'none';
            },
            visible);
    }
    void WarpCursor(int, int) override {}
    bool ShownBesideOtherCopies() const override { return true; }  // the page's other tabs
    bool ScreenSize(int* width, int* height) const override {
        *width = screenWidth_;
        *height = screenHeight_;
        return true;
    }

  private:
    // Puts what a rectangle of the screen shows on the canvas.
    void Put(const Rect& r) {
        const Rect c = picture_.Covered(r);
        if (c.left >= c.right || c.top >= c.bottom)
            return;
        if (!picture_.shrunk()) {
            fendash_canvas_put(frame_, screenWidth_, c.left, c.top, c.right, c.bottom);
            return;
        }
        const int stride = picture_.placement().width;
        for (int y = c.top; y < c.bottom; ++y)
            picture_.Row(frame_, screenWidth_, y, c.left, c.right,
                         &shrunk_[size_t(y) * size_t(stride) + size_t(c.left)]);
        fendash_canvas_put(shrunk_.data(), stride, c.left, c.top, c.right, c.bottom);
    }

  private:
    void Translate(const int32_t* record, std::vector<InputEvent>& out) {
        InputEvent event;
        event.alt = (record[kModifiers] & kAlt) != 0;
        event.shift = (record[kModifiers] & kShift) != 0;
        event.ctrl = (record[kModifiers] & kCtrl) != 0;
        switch (record[kKind]) {
            case kJsKeyDown:
            case kJsKeyUp:
                event.kind = record[kKind] == kJsKeyDown ? InputEvent::Kind::KeyDown
                                                         : InputEvent::Kind::KeyUp;
                event.virtualKey = uint16_t(record[kKey]);
                if (event.virtualKey != 0)
                    out.push_back(event);
                return;
            case kJsQuit:
                event.kind = InputEvent::Kind::Quit;
                out.push_back(event);
                return;
            case kJsMove:
            case kJsButtonDown:
            case kJsButtonUp:
                event.kind = record[kKind] == kJsMove         ? InputEvent::Kind::MouseMove
                             : record[kKind] == kJsButtonDown ? InputEvent::Kind::ButtonDown
                                                              : InputEvent::Kind::ButtonUp;
                if (record[kKind] == kJsMove && !track_.Moved(record[kX], record[kY]))
                    return;  // where it was: only the picture may have moved under it
                pointer_.ScreenPoint(record[kX], record[kY], &event.x, &event.y);
                event.button = record[kButton];
                out.push_back(event);
                return;
            default:
                return;
        }
    }

    int screenWidth_, screenHeight_;  // the program's screen, kept while it runs
    ScreenAsk ask_;
    ScaledPicture pointer_;  // the screen on the page, for the pointer
    ScaledPicture picture_;  // the screen on the canvas
    PointerTrack track_;
    std::vector<uint32_t> shrunk_;     // the canvas's pixels, when the picture is shrunk
    const uint32_t* frame_ = nullptr;  // the platform's screen, as last presented
};

}  // namespace

std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    (void)error;
    // The saver's screen by the page's size; the configure dialog's is its own, placed the same.
    const ScreenAsk ask = ScreenAskFor(request);
    const int width = fendash_page_width(), height = fendash_page_height();
    const Extent screen = request.use == DisplayRequest::Use::Saver && !request.window
                              ? FitScreen(width, height, ask)
                              : FitWindow(width, height, ask).screen;
    fendash_canvas_open(request.use == DisplayRequest::Use::Configure ? 1 : 0, screen.width,
                        screen.height);
    auto backend = std::make_unique<CanvasBackend>(screen.width, screen.height, ask);
    backend->Place();
    return backend;
}

}  // namespace platform::canvas
