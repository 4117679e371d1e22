#!/usr/bin/env python3
"""page_test.py SITE_DIR: the page in headless Chromium, driven over its DevTools protocol
(through a pipe): the race shows within seconds, sharp at the integer scale; a key ends the
saver and the race is stored; after a reload the stored race goes on."""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngread import read_png  # noqa: E402

# 1300 x 1300 holds the saver's whole board (640 x 646) twice but not three times: the program's
# screen is 650 x 650, shown at scale 2.
WIDTH, HEIGHT, SCALE = 1300, 1300, 2


class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages ended by NUL on fds 3 and 4."""

    def __init__(self, profile):
        commands_r, self.commands = os.pipe()
        self.replies, replies_w = os.pipe()
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, f"--window-size={WIDTH},{HEIGHT}",
             "--hide-scrollbars", "--disable-gpu", "--no-first-run", "about:blank"],
            pass_fds=(3, 4), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(profile, "stderr.txt"), "wb"),
            preexec_fn=functools.partial(self._place_fds, commands_r, replies_w))
        os.close(commands_r)
        os.close(replies_w)
        self.buffer, self.next_id, self.session = b"", 0, None

    @staticmethod
    def _place_fds(commands, replies):
        # In the child, before the fds outside pass_fds are closed; moved out of the way first,
        # so that neither dup2 closes the other's source.
        commands, replies = os.dup(commands), os.dup(replies)
        os.dup2(commands, 3)
        os.dup2(replies, 4)

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.replies, 1 << 20)
                if not chunk:
                    raise RuntimeError("chromium went away")
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(text)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]

    def open_page(self):
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True, "awaitPromise": True})
        return result["result"].get("value")

    def wait_for(self, expression, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.1)
        raise AssertionError(f"not within {seconds} s: {what}")

    def screenshot(self, keep=None):
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        if keep:
            with open(keep, "wb") as file:
                file.write(data)
        return read_png(data)

    def key(self, code, key, text=""):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": code, "text": text if kind == "keyDown" else "",
                "windowsVirtualKeyCode": ord(key.upper()) if len(key) == 1 else 13})

    def close(self):
        self.process.kill()
        self.process.wait()


def stored_race(browser):
    """vell.dat as the page's file system holds it, as a list of bytes (None when missing)."""
    return browser.evaluate(
        "(() => { try { return Array.from(window.fendashModule.FS.readFile("
        "'/fendash/vell.dat')); } catch (e) { return null; } })()")


def check_drawn(width, height, pixels):
    """The race shows: coloured sprites on black, every pixel a SCALE x SCALE block."""
    assert (width, height) == (WIDTH, HEIGHT), (width, height)
    colours = set()
    for i in range(0, len(pixels), 3 * 7):
        colours.add(pixels[i:i + 3])
    assert b"\0\0\0" in colours and len(colours) >= 4, f"only {len(colours)} colours"
    screen_w, screen_h = WIDTH // SCALE, HEIGHT // SCALE
    left, top = (WIDTH - screen_w * SCALE) // 2, (HEIGHT - screen_h * SCALE) // 2
    blurred = 0
    for y in range(top, top + screen_h * SCALE, SCALE):
        for x in range(left, left + screen_w * SCALE, SCALE):
            at = (y * WIDTH + x) * 3
            block = pixels[at:at + 3]
            if (pixels[at + 3:at + 6] != block or
                    pixels[at + WIDTH * 3:at + WIDTH * 3 + 3] != block):
                blurred += 1
    assert blurred == 0, f"{blurred} program pixels are not sharp {SCALE} x {SCALE} blocks"


def main():
    site = os.path.abspath(sys.argv[1])
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(profile)
        try:
            browser.open_page()
            started = time.monotonic()
            browser.send("Page.navigate", {"url": url})
            shown = f"document.getElementById('screen').width === {WIDTH // SCALE}"
            browser.wait_for(f"document.body.dataset.state === 'running' && {shown}", 10,
                             "the saver runs")
            # The first race's sprites: the screen has more than black on it.
            browser.wait_for("(() => { const c = document.getElementById('screen');"
                             " const d = c.getContext('2d').getImageData(0, 0, c.width,"
                             " c.height).data; for (let i = 0; i < d.length; i += 4)"
                             " if (d[i] | d[i + 1] | d[i + 2]) return true; return false; })()",
                             10, "the race is drawn")
            print(f"race drawn {time.monotonic() - started:.1f} s after loading")
            time.sleep(2)
            check_drawn(*browser.screenshot(os.environ.get("FENDASH_PAGE_SCREENSHOT")))
            assert stored_race(browser) is None, "a fresh profile has a stored race"

            browser.key("Space", " ", " ")
            browser.wait_for("document.body.dataset.state === 'ended' && "
                             "document.body.dataset.saves !== '0'", 10,
                             "a key ends the saver and the race is stored")
            first = stored_race(browser)
            assert first is not None and len(first) == 590, first and len(first)
            assert not browser.evaluate("document.getElementById('ended').hidden")

            browser.send("Page.reload")
            browser.wait_for(f"document.body.dataset.state === 'running' && {shown}", 10,
                             "the saver runs again after the reload")
            assert stored_race(browser) == first, "the reload lost the stored race"
            time.sleep(2)
            browser.key("KeyX", "x", "x")
            browser.wait_for("document.body.dataset.state === 'ended' && "
                             "document.body.dataset.saves !== '0'", 10,
                             "the resumed saver ends and is stored")
            second = stored_race(browser)
            # The same race went on: its place on the screen (originX, originY) is kept while
            # its runners moved on.
            assert second[4:8] == first[4:8], (first[:8], second[:8])
            assert second != first, "the resumed race did not move"

            # With protection on, the key brings up the password dialog first, and types
            # nothing into it: no password is stored, so Enter on the empty field lets it close.
            browser.evaluate("document.getElementById('again').click()")
            browser.wait_for(f"document.body.dataset.state === 'running' && {shown}", 10,
                             "the saver starts again from the page")
            browser.evaluate("window.fendashModule.FS.writeFile('/fendash/control.ini',"
                             " '[ScreenSaver.Vell]\\r\\nPWProtected=1\\r\\n')")
            time.sleep(1)
            browser.key("Space", " ", " ")
            time.sleep(1)
            assert browser.evaluate("document.body.dataset.state") == "running", \
                "the saver ended without asking for the password"
            browser.key("Enter", "Enter", "\r")
            browser.wait_for("document.body.dataset.state === 'ended'", 10,
                             "the empty password ends the saver")
            print("page: drawn, sharp, ended by a key, resumed after a reload, password asked")
        finally:
            browser.close()
            server.shutdown()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    main()
