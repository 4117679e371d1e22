"""Headless Chromium driven over its DevTools protocol through a pipe, with tabs of their own,
and a quiet local server for the site: what the page tests and the page benchmark share."""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import threading
import time

from pngread import read_png

# 1300 x 980 holds 640 x 480 twice but not three times: the program's screen is 650 x 490,
# shown at scale 2.
WIDTH, HEIGHT, SCALE = 1300, 980, 2

# Tab.press's keys by name: the DOM's code, the Windows virtual-key code, the text typed.
NAMED_KEYS = {" ": ("Space", 32, " "), "Enter": ("Enter", 13, "\r"), "Tab": ("Tab", 9, "\t"),
              "Escape": ("Escape", 27, "")}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def serve(site):
    """Serves the folder on 127.0.0.1 (a secure origin, as localhost is); (server, base URL)."""
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


# True once the program's screen has more than black on it (the first race's sprites).
DRAWN = ("(() => { const c = document.getElementById('screen');"
         " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
         " for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) return true;"
         " return false; })()")


def wait_until(evaluate, expression, seconds, what):
    """Evaluates the page's expression until it holds; fails naming what after seconds."""
    deadline, last = time.monotonic() + seconds, None
    while time.monotonic() < deadline:
        try:
            if evaluate(expression):
                return
        except RuntimeError as error:  # between two documents, say
            last = error
        time.sleep(0.1)
    raise AssertionError(f"not within {seconds} s: {what}" + (f" ({last})" if last else ""))


class Tab:
    """One page target and the session attached to it."""

    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session
        self.send("Page.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})

    def send(self, method, params=None):
        return self.browser.call(method, params, self.session)

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, seconds, what):
        wait_until(self.evaluate, expression, seconds, what)

    def screenshot(self, keep=None):
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        if keep:
            with open(keep, "wb") as file:
                file.write(data)
        return read_png(data)

    def press(self, key, alt=False):
        """One key as a user presses it: a letter or digit, " ", or a name of NAMED_KEYS;
        with alt, while Alt is held."""
        code, vk, text = NAMED_KEYS.get(key) or ("Key" + key.upper(), ord(key.upper()), key)
        if alt:
            self._key("keyDown", "Alt", "AltLeft", 18, "", 1)
        self._key("keyDown", key, code, vk, "" if alt else text, 1 if alt else 0)
        self._key("keyUp", key, code, vk, "", 1 if alt else 0)
        if alt:
            self._key("keyUp", "Alt", "AltLeft", 18, "", 0)

    def type(self, text):
        for c in text:
            self.press(c)

    def _key(self, kind, key, code, vk, text, modifiers):
        self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                             "text": text, "windowsVirtualKeyCode": vk,
                                             "modifiers": modifiers})

    def canvas(self):
        """The program's screen as the canvas holds it: (width, height, RGB pixels)."""
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        return read_png(base64.b64decode(url.split(",", 1)[1]))

    def stored(self, name):
        """The page's stored copy of a file: {"version": n, "data": [bytes]} or None."""
        return self.evaluate("""new Promise(resolve => {
            const open = indexedDB.open('fendash');
            open.onupgradeneeded = () => open.transaction.abort();
            open.onerror = () => resolve(null);
            open.onsuccess = () => {
              const get = open.result.transaction('files').objectStore('files').get(%s);
              get.onsuccess = () => resolve(get.result ? {version: get.result.version,
                                                          data: Array.from(get.result.data)}
                                                       : null);
              get.onerror = () => resolve(null);
            };
          })""" % json.dumps(name))

    def close(self):
        """Closes the tab as a user does: the page gets its pagehide."""
        self.browser.call("Target.closeTarget", {"targetId": self.target})


class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages ended by NUL on fds 3 and 4."""

    def __init__(self, profile, arguments=()):
        commands_r, self.commands = os.pipe()
        self.replies, replies_w = os.pipe()
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, f"--window-size={WIDTH},{HEIGHT}",
             "--hide-scrollbars", "--disable-gpu", "--no-first-run", *arguments, "about:blank"],
            pass_fds=(3, 4), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(profile, "stderr.txt"), "wb"),
            preexec_fn=functools.partial(self._place_fds, commands_r, replies_w))
        os.close(commands_r)
        os.close(replies_w)
        self.buffer, self.next_id, self.tab = b"", 0, None

    @staticmethod
    def _place_fds(commands, replies):
        # In the child, before the fds outside pass_fds are closed; moved out of the way first,
        # so that neither dup2 closes the other's source.
        commands, replies = os.dup(commands), os.dup(replies)
        os.dup2(commands, 3)
        os.dup2(replies, 4)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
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

    def attach(self, target):
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})
        return Tab(self, target, session["sessionId"])

    def open_page(self):
        """The tab that Chromium started with, also the default of send/evaluate/..."""
        targets = self.call("Target.getTargets")["targetInfos"]
        self.tab = self.attach(next(t for t in targets if t["type"] == "page")["targetId"])
        return self.tab

    def new_tab(self, url="about:blank", window=True):
        """A new tab; in a window of its own (window=True) it stays visible beside the others,
        as in another browser window; otherwise it comes to the front of the first window and
        hides the tab there."""
        target = self.call("Target.createTarget", {"url": "about:blank", "newWindow": window})
        tab = self.attach(target["targetId"])
        if url != "about:blank":
            tab.navigate(url)
        return tab

    # The first tab's calls, as the single-tab tests and the benchmark make them.
    def send(self, method, params=None):
        return self.tab.send(method, params)

    def evaluate(self, expression):
        return self.tab.evaluate(expression)

    def wait_for(self, expression, seconds, what):
        self.tab.wait_for(expression, seconds, what)

    def screenshot(self, keep=None):
        return self.tab.screenshot(keep)

    def press(self, key, alt=False):
        self.tab.press(key, alt)

    def close(self):
        try:
            self.call("Browser.close")
            self.process.wait(timeout=10)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
