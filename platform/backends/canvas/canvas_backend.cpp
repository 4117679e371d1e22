// The canvas backend: JavaScript of its own (EM_JS) keeps the canvas, the listeners and a queue
// of input on the module; C++ turns that queue into InputEvents.
#include "platform/backends/canvas/canvas_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The JavaScript side. Events wait in Module.fendashInput as flat records of kFields numbers.
constexpr int kFields = 8;
enum Field { kKind, kKey, kModifiers, kUnusedField, kX, kY, kButton, kSpare };
enum JsKind { kJsKeyDown = 1, kJsKeyUp, kJsMove, kJsButtonDown, kJsButtonUp, kJsQuit };
// The same bits as modifiers() sets: Alt with Ctrl held arrives as 5.
constexpr int kAlt = 1, kShift = 2, kCtrl = 4;

// clang-format off
EM_JS(void, fendash_canvas_open, (int width, int height, int scale, int desktop), {
    var canvas = document.getElementById('screen');
    if (!canvas) {
        canvas = document.createElement('canvas');
        canvas.id = 'screen';
        document.body.appendChild(canvas);
    }
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = (width * scale) + 'px';
    canvas.style.height = (height * scale) + 'px';
    canvas.style.imageRendering = 'pixelated';
    canvas.style.display = 'block';
    // A finger on the screen is a pointer like the mouse: no panning or zooming instead.
    canvas.style.touchAction = 'none';
    canvas.tabIndex = 0;
    var context = canvas.getContext('2d', {alpha: false});
    context.fillStyle = desktop ? '#c0c0c0' : '#000000';
    context.fillRect(0, 0, width, height);
    var image = context.createImageData(width, height);
    var input = [];
    var state = {canvas: canvas, context: context, image: image, input: input, scale: scale,
                 wake: null, listeners: []};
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
    // pressed or let go while another is down comes as a move with that button.
    function pointer(kind) {
        return function(e) {
            if (!e.isPrimary || e.button > 2) return;
            var k = kind;
            if (k == 3 && e.button >= 0)
                k = (e.buttons & [1, 4, 2][e.button]) ? 4 : 5;
            var r = canvas.getBoundingClientRect();
            var x = Math.floor((e.clientX - r.left) / state.scale);
            var y = Math.floor((e.clientY - r.top) / state.scale);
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
    canvas.focus();
});

EM_JS(void, fendash_canvas_close, (), {
    var state = Module.fendashCanvas;
    if (state) {
        // The key listeners sit on the window and would otherwise go on swallowing the page's keys
        // after the program has ended.
        state.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
        // The program's windows are gone: the page shows black, as the desktop's screen would.
        state.context.fillStyle = '#000000';
        state.context.fillRect(0, 0, state.canvas.width, state.canvas.height);
        Module.fendashCanvas = null;
    }
    if (Module.onProgramEnded) Module.onProgramEnded();
});

EM_JS(void, fendash_canvas_put, (const uint32_t* pixels, int width, int left, int top, int right,
                                 int bottom), {
    var state = Module.fendashCanvas;
    var data = state.image.data;
    var words = HEAPU32;
    for (var y = top; y < bottom; ++y) {
        // pixels is a byte address, and HEAPU32 is indexed in 32-bit words, hence the shift by 2.
        // The image is indexed in bytes, four to a pixel: at width 640, the pixel x = 10, y = 2 is
        // 1290 words into the framebuffer and byte 5160 of the image.
        var from = (pixels >> 2) + y * width + left;
        var to = (y * width + left) * 4;
        for (var x = left; x < right; ++x, ++from, to += 4) {
            var p = words[from];
            // Splits 0x00RRGGBB into the canvas's R, G, B, A byte order: 0x00112233 becomes 0x11,
            // 0x22, 0x33, 0xFF. The framebuffer's top byte is no alpha, so opacity is set here.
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
        // Whichever comes first disarms the other: the timer clears state.wake, and an event
        // clears the timer, so wakeUp runs once per sleep.
        var timer = setTimeout(function() { state.wake = null; wakeUp(); }, ms);
        state.wake = function() { clearTimeout(timer); wakeUp(); };
    });
});

// Counts numbers, not records; the caller only compares it with zero.
EM_JS(int, fendash_canvas_pending, (), { return Module.fendashCanvas.input.length; });

// Moves up to max records of the queue into out; their count.
EM_JS(int, fendash_canvas_take, (int32_t* out, int max), {
    var input = Module.fendashCanvas.input;
    var n = Math.min(max, Math.floor(input.length / 8));
    for (var i = 0; i < n * 8; ++i) HEAP32[(out >> 2) + i] = input[i];
    input.splice(0, n * 8);
    return n;
});

EM_JS(int, fendash_page_width, (), { return window.innerWidth; });
EM_JS(int, fendash_page_height, (), { return window.innerHeight; });
// clang-format on

}  // namespace

namespace platform::canvas {

namespace {

class CanvasBackend : public Backend {
  public:
    explicit CanvasBackend(const Geometry& geometry) : geometry_(geometry) {}
    ~CanvasBackend() override { fendash_canvas_close(); }

    uint64_t NowMs() override { return uint64_t(emscripten_get_now()); }

    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override {
        uint64_t now = NowMs();
        // Input that came while the program was running found nobody to wake, so the queue is
        // checked before sleeping. The cap of 1000 ms is applied in 64 bits, before the cast,
        // because a deadline of UINT64_MAX would not fit an int; a wait may therefore end before
        // its deadline with nothing appended.
        if (deadlineMs > now && fendash_canvas_pending() == 0)
            fendash_canvas_wait(int(std::min<uint64_t>(deadlineMs - now, 1000)));
        int32_t records[16 * kFields];
        int n;
        // Drains the queue in batches of 16: 20 waiting records are taken as 16, then 4, and the
        // third call returns 0.
        while ((n = fendash_canvas_take(records, 16)) > 0)
            for (int i = 0; i < n; ++i)
                Translate(&records[i * kFields], out);
    }

    void Present(const uint32_t* pixels, int width, int height,
                 const std::vector<Rect>& dirty) override {
        for (const Rect& r : dirty) {
            // Clipping keeps the copy inside both the framebuffer and the image; a rectangle
            // wholly outside becomes empty and is skipped.
            int left = std::max(r.left, 0), top = std::max(r.top, 0);
            int right = std::min(r.right, width), bottom = std::min(r.bottom, height);
            if (left < right && top < bottom)
                fendash_canvas_put(pixels, width, left, top, right, bottom);
        }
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
        *width = geometry_.screenWidth;
        *height = geometry_.screenHeight;
        return true;
    }

  private:
    static void Translate(const int32_t* record, std::vector<InputEvent>& out) {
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
                event.x = record[kX];
                event.y = record[kY];
                event.button = record[kButton];
                out.push_back(event);
                return;
            default:
                return;
        }
    }

    Geometry geometry_;
};

}  // namespace

Geometry ChooseGeometry(int pageWidth, int pageHeight, const DisplayRequest& request) {
    // A page reported as zero-sized still yields a screen of at least one pixel.
    pageWidth = std::max(pageWidth, 1);
    pageHeight = std::max(pageHeight, 1);
    Geometry g;
    // Both sizes must be positive; one alone is ignored.
    const bool given = request.screenWidth > 0 && request.screenHeight > 0;
    if (request.use == DisplayRequest::Use::Saver && !request.window && !given) {
        // The largest whole scale that leaves at least 640 x 480, and never below 1. A 1920 x 1080
        // page gives min(3, 2) = 2 and so a 960 x 540 screen.
        g.scale = request.scale > 0 ? request.scale
                                    : std::max(1, std::min(pageWidth / 640, pageHeight / 480));
        g.screenWidth = std::max(1, pageWidth / g.scale);
        g.screenHeight = std::max(1, pageHeight / g.scale);
        return g;
    }
    g.screenWidth = given ? request.screenWidth : 640;
    g.screenHeight = given ? request.screenHeight : 480;
    // Here the screen size is fixed and only the scale follows the page. A page smaller than the
    // screen divides to 0, which is raised to 1, so the canvas is then larger than the page.
    g.scale = request.scale > 0
                  ? request.scale
                  : std::max(1, std::min(pageWidth / g.screenWidth, pageHeight / g.screenHeight));
    return g;
}

std::unique_ptr<Backend> CreateBackend(const DisplayRequest& request, std::string* error) {
    (void)error;
    Geometry g = ChooseGeometry(fendash_page_width(), fendash_page_height(), request);
    // The canvas must be open before the backend is used, since its methods work on the state this
    // call stores in the module. The page is measured once, so later resizing changes neither
    // screen nor scale.
    fendash_canvas_open(g.screenWidth, g.screenHeight, g.scale,
                        request.use == DisplayRequest::Use::Configure ? 1 : 0);
    return std::make_unique<CanvasBackend>(g);
}

}  // namespace platform::canvas
