#!/usr/bin/env python3
"""page_fit_test.py SITE_DIR: the page's screen in headless Chromium at the sizes and device
pixel ratios people have. The first race shows the whole standings board; a page too small for
it (a phone, a small window) shows the whole picture scaled down; a page that changes size is
fitted again; at any ratio every program pixel is an exact block of device pixels."""
import base64
import functools
import http.server
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, QuietHandler  # noqa: E402
from pngread import read_png  # noqa: E402

# What the page knows of its screen: the canvas's pixels (RGBA, base64) and where it stands in
# device pixels.
CANVAS = """(() => {
  const c = document.getElementById('screen');
  const r = c.getBoundingClientRect(), ratio = devicePixelRatio;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 8192)
    s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
  return {width: c.width, height: c.height, x: Math.round(r.left * ratio),
          y: Math.round(r.top * ratio), shownWidth: Math.round(r.width * ratio),
          shownHeight: Math.round(r.height * ratio), pixels: btoa(s),
          screen: [fendashModule.fendashCanvas.screen.width, fendashModule.fendashCanvas.screen.height],
          state: document.body.dataset.state};
})()"""


class Page:
    def __init__(self, browser):
        self.browser = browser

    def metrics(self, width, height, ratio):
        self.browser.send("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": ratio,
                           "mobile": False})

    def canvas(self):
        c = self.browser.evaluate(CANVAS)
        c["pixels"] = base64.b64decode(c["pixels"])
        return c

    def wait_for_size(self, width, height, seconds=10):
        self.browser.wait_for(f"document.getElementById('screen').width === {width} && "
                              f"document.getElementById('screen').height === {height}",
                              seconds, f"a canvas of {width} x {height}")


def lit_box(width, height, pixel):
    """The box (left, top, right, bottom) of the pixels brighter than faint; None when none."""
    box = None
    for y in range(height):
        for x in range(width):
            p = pixel(x, y)
            if max(p) > 24:
                box = (x, y, x + 1, y + 1) if box is None else (
                    min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1))
    return box


def check_shown(page, shot, keep, what):
    """The screenshot shows the canvas at its place, each canvas pixel an exact block of device
    pixels (one device pixel when shrunk), black around it; the canvas's size in device pixels."""
    c = page.canvas()
    width, height, pixels = shot
    scale = c["shownWidth"] // c["width"]
    assert c["shownWidth"] == c["width"] * scale and c["shownHeight"] == c["height"] * scale, (
        what, "the canvas is not shown at a whole number of device pixels a pixel", c["width"],
        c["shownWidth"])
    assert 0 <= c["x"] and c["x"] + c["shownWidth"] <= width, (what, c["x"], c["shownWidth"])
    assert 0 <= c["y"] and c["y"] + c["shownHeight"] <= height, (what, c["y"], c["shownHeight"])
    wrong = []
    for y in range(height):
        row = y * width * 3
        for x in range(width):
            got = pixels[row + x * 3:row + x * 3 + 3]
            cx, cy = (x - c["x"]) // scale, (y - c["y"]) // scale
            if 0 <= x - c["x"] < c["shownWidth"] and 0 <= y - c["y"] < c["shownHeight"]:
                at = (cy * c["width"] + cx) * 4
                want = c["pixels"][at:at + 3]
            else:
                want = b"\0\0\0"
            if got != want:
                wrong.append((x, y))
    with open(keep, "wb") as file:  # to look at, and kept when the check fails
        file.write(page.browser.screenshot_png)
    assert not wrong, f"{what}: {len(wrong)} device pixels unlike the canvas, first {wrong[:3]}"
    return c, scale


def screenshot(browser):
    data = base64.b64decode(browser.send("Page.captureScreenshot", {"format": "png"})["data"])
    browser.screenshot_png = data
    return read_png(data)


class Frozen:
    """The page's timers stopped (virtual time paused), so that the race stands still while the
    screenshot and the canvas are compared."""

    def __init__(self, browser):
        self.browser = browser

    def __enter__(self):
        self.browser.send("Emulation.setVirtualTimePolicy", {"policy": "pause"})
        time.sleep(0.3)  # a tick already under way finishes drawing

    def __exit__(self, *exc):
        self.browser.send("Emulation.setVirtualTimePolicy", {"policy": "advance"})


def main():
    site = os.path.abspath(sys.argv[1])
    out = os.environ.get("FENDASH_TEST_OUTPUT", tempfile.gettempdir())
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    # page in CSS pixels and its device pixel ratio; the program's screen; the scale each of its
    # pixels is shown at (0: shrunk, the canvas then holding the page's device pixels)
    cases = [
        (1920, 1080, 1, (1920, 1080), 1),
        (390, 844, 1, (640, 1386), 0),  # a phone held upright
        (320, 240, 1, (862, 646), 0),
        (1100, 1100, 1.25, (687, 687), 2),
        (900, 900, 1.5, (675, 675), 2),
        (700, 700, 2, (700, 700), 2),
        (500, 500, 3, (750, 750), 2),
        (1536, 864, 1.25, (1920, 1080), 1),  # a 1920 x 1080 laptop at 125 %
    ]
    try:
        for width, height, ratio, screen, scale in cases:
            what = f"{width} x {height} at {ratio}"
            with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
                browser = Browser(profile)
                try:
                    browser.open_page()
                    page = Page(browser)
                    page.metrics(width, height, ratio)
                    browser.send("Page.navigate", {"url": url})
                    device = (int(width * ratio), int(height * ratio))
                    canvas_size = screen if scale else None
                    if canvas_size:
                        page.wait_for_size(*canvas_size)
                    browser.wait_for("document.body.dataset.state === 'running'", 10, what)
                    time.sleep(1.5)  # the first race under way, its board below it
                    keep = os.path.join(out, f"page_fit_{width}x{height}_{ratio}.png")
                    with Frozen(browser):
                        shot = screenshot(browser)
                        assert shot[:2] == device, (what, shot[:2], device)
                        c, shown_scale = check_shown(page, shot, keep, what)
                    assert shown_scale == (scale or 1), (what, shown_scale)
                    board = lit_box(c["width"], c["height"], lambda x, y: c["pixels"][
                        (y * c["width"] + x) * 4:(y * c["width"] + x) * 4 + 3])
                    assert board is not None, f"{what}: nothing drawn"
                    assert tuple(c["screen"]) == screen, (what, c["screen"])
                    assert board[3] > c["height"] // 2, f"{what}: no board below the track"
                    if scale:
                        # The whole board is on the screen: nothing on its last row.
                        assert board[3] < c["height"], f"{what}: the board runs off the screen"
                    else:
                        # The screen holds the board (the rule's own size for the page), shrunk
                        # whole into all of the page's width or all of its height.
                        assert (c["width"] == device[0]) or (c["height"] == device[1]), (what, c)
                    print(f"{what}: screen {screen[0]} x {screen[1]}, "
                          f"{'shrunk to ' + str(c['width']) + ' x ' + str(c['height']) if not scale else 'scale ' + str(scale)}"
                          f" at {c['x']},{c['y']}")
                finally:
                    browser.close()

        # One page that changes size: the same screen fitted again each time, centred.
        with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
            browser = Browser(profile)
            try:
                browser.open_page()
                page = Page(browser)
                page.metrics(1920, 1080, 1)
                browser.send("Page.navigate", {"url": url})
                page.wait_for_size(1920, 1080)
                time.sleep(1)
                # new page size; the canvas's size and where it stands then
                for width, height, canvas, at in [
                        (1280, 720, (1280, 720), (0, 0)),      # shrunk
                        (2600, 1500, (1920, 1080), (340, 210)),  # whole again, centred
                        (1000, 1000, (1000, 563), (0, 218)),
                ]:
                    what = f"resized to {width} x {height}"
                    page.metrics(width, height, 1)
                    page.wait_for_size(*canvas, seconds=5)
                    time.sleep(0.5)
                    with Frozen(browser):
                        c, _ = check_shown(
                            page, screenshot(browser),
                            os.path.join(out, f"page_fit_resized_{width}x{height}.png"), what)
                    assert (c["x"], c["y"]) == at, (what, c["x"], c["y"])
                    assert c["state"] == "running", f"{what}: the saver ended"
                    print(f"{what}: canvas {c['width']} x {c['height']} at {c['x']},{c['y']}")
            finally:
                browser.close()
        print("page fit: the whole board at every size, exact blocks at every ratio, re-fitted")
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
