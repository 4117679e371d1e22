#!/usr/bin/env python3
"""page_test.py SITE_DIR: the page in headless Chromium, driven over its DevTools protocol
(through a pipe): the race shows within seconds, sharp at the integer scale; a key ends the
saver and the race is stored; after a reload the stored race goes on."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import DRAWN, HEIGHT, SCALE, WIDTH, Browser, serve  # noqa: E402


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
    server, base = serve(os.path.abspath(sys.argv[1]))
    url = base + "index.html"
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        browser = Browser(profile)
        try:
            browser.open_page()
            started = time.monotonic()
            browser.send("Page.navigate", {"url": url})
            shown = f"document.getElementById('screen').width === {WIDTH // SCALE}"
            browser.wait_for(f"document.body.dataset.state === 'running' && {shown}", 10,
                             "the saver runs")
            browser.wait_for(DRAWN, 10, "the race is drawn")
            print(f"race drawn {time.monotonic() - started:.1f} s after loading")
            time.sleep(2)
            check_drawn(*browser.screenshot(os.environ.get("FENDASH_PAGE_SCREENSHOT")))
            assert stored_race(browser) is None, "a fresh profile has a stored race"

            browser.press(" ")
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
            browser.press("x")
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
            browser.press(" ")
            time.sleep(1)
            assert browser.evaluate("document.body.dataset.state") == "running", \
                "the saver ended without asking for the password"
            browser.press("Enter")
            browser.wait_for("document.body.dataset.state === 'ended'", 10,
                             "the empty password ends the saver")
            print("page: drawn, sharp, ended by a key, resumed after a reload, password asked")
        finally:
            browser.close()
            server.shutdown()


if __name__ == "__main__":
    main()
