#!/usr/bin/env python3
"""firefox_test.py SITE_DIR: the page in headless Firefox (ESR), driven over Marionette, with a
fresh profile: the race shows, a key ends the saver and stores the race, a reload goes on with
it, and a tab closed mid-race leaves its race to the next."""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import DRAWN, HEIGHT, WIDTH, serve, wait_until  # noqa: E402
from pngread import read_png  # noqa: E402
from race_picture import Picture, first_picture, loaded, same_race  # noqa: E402

# A quiet profile: Marionette on a port of its own choosing (written to MarionetteActivePort),
# nothing fetched from elsewhere, no first-run pages.
PREFERENCES = {
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.normandy.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
}


class Firefox:
    """Marionette's protocol: "LENGTH:" then JSON, commands [0, id, name, parameters] and
    replies [1, id, error, result]."""

    def __init__(self, profile):
        with open(os.path.join(profile, "user.js"), "w") as file:
            for name, value in PREFERENCES.items():
                file.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        firefox = shutil.which("firefox-esr") or shutil.which("firefox")
        environment = dict(os.environ, MOZ_HEADLESS_WIDTH=str(WIDTH),
                           MOZ_HEADLESS_HEIGHT=str(HEIGHT))
        self.process = subprocess.Popen(
            [firefox, "--headless", "--marionette", "--no-remote", "--profile", profile,
             "about:blank"], env=environment, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(profile, "stderr.txt"), "wb"))
        port_file = os.path.join(profile, "MarionetteActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("Firefox did not start Marionette")
            time.sleep(0.1)
        self.socket = socket.create_connection(("127.0.0.1", int(open(port_file).read())))
        self.buffer, self.next_id = b"", 0
        self._read()  # the greeting
        session = self.call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {}}})
        self.version = session["capabilities"]["browserVersion"]

    def _read(self):
        while b":" not in self.buffer:
            self.buffer += self._receive()
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            rest += self._receive()
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _receive(self):
        chunk = self.socket.recv(1 << 20)
        if not chunk:
            raise RuntimeError("Firefox went away")
        return chunk

    def call(self, name, parameters=None):
        self.next_id += 1
        text = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.socket.sendall(str(len(text)).encode() + b":" + text)
        while True:
            reply = self._read()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise RuntimeError(f"{name}: {reply[2]}")
                return reply[3]

    def evaluate(self, expression):
        return self.call("WebDriver:ExecuteScript",
                         {"script": f"return ({expression});", "args": []})["value"]

    def wait_for(self, expression, seconds, what):
        wait_until(self.evaluate, expression, seconds, what)

    def press(self, key):
        self.call("WebDriver:PerformActions", {"actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})
        self.call("WebDriver:ReleaseActions")

    def canvas(self):
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        return read_png(base64.b64decode(url.split(",", 1)[1]))

    def screenshot(self, keep):
        data = base64.b64decode(self.call("WebDriver:TakeScreenshot", {"full": False})["value"])
        with open(keep, "wb") as file:
            file.write(data)

    def close(self):
        try:
            self.call("Marionette:Quit")
            self.process.wait(timeout=10)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


RUNNING = "document.body.dataset.state === 'running'"


def main():
    server, base = serve(os.path.abspath(sys.argv[1]))
    url = base + "index.html"
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        browser = Firefox(profile)
        try:
            version = browser.version
            started = time.monotonic()
            browser.call("WebDriver:Navigate", {"url": url})
            browser.wait_for(RUNNING + " && " + DRAWN, 10, "the race is drawn")
            print(f"firefox {version}: race drawn {time.monotonic() - started:.1f} s after loading")
            fresh = first_picture(browser.canvas)
            if os.environ.get("FENDASH_FIREFOX_SCREENSHOT"):
                time.sleep(2)
                browser.screenshot(os.environ["FENDASH_FIREFOX_SCREENSHOT"])
            time.sleep(3)
            browser.press(" ")
            browser.wait_for("document.body.dataset.state === 'ended' && "
                             "document.body.dataset.saves !== '0'", 10,
                             "a key ends the saver and stores the race")
            browser.call("WebDriver:Refresh")
            browser.wait_for(RUNNING, 10, "the saver runs again after the reload")
            resumed = first_picture(browser.canvas)
            assert resumed.lines == fresh.lines, "the reload did not go on with the stored race"
            assert resumed.racers != fresh.racers, "the resumed race did not move on"

            # A tab closed mid-race: the next tab goes on from where it was.
            time.sleep(5)
            first = browser.call("WebDriver:GetWindowHandle")["value"]
            # In a window of its own, so that the racing tab stays in view until it closes.
            second = browser.call("WebDriver:NewWindow", {"type": "window"})["handle"]
            browser.call("WebDriver:SwitchToWindow", {"handle": first})
            assert browser.evaluate("document.visibilityState") == "visible"
            last = Picture(*browser.canvas())
            browser.call("WebDriver:CloseWindow")
            browser.call("WebDriver:SwitchToWindow", {"handle": second})
            browser.call("WebDriver:Navigate", {"url": url})
            browser.wait_for(RUNNING, 10, "the saver runs in the next tab")
            same_race(last, first_picture(browser.canvas), loaded(browser), 6)
            print(f"firefox {version}: ended by a key, resumed after a reload and after the tab "
                  "was closed")
        finally:
            browser.close()
            server.shutdown()


if __name__ == "__main__":
    main()
