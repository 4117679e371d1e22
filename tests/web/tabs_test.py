#!/usr/bin/env python3
"""tabs_test.py SITE_DIR: the page as a user of several tabs meets it, in headless Chromium,
each case with a fresh profile: settings set in one tab hold in the others; one tab at a time
owns the race and another takes over when it goes; a closed or hidden tab keeps its race; and
the page says so when it cannot run, and wakes on a touch."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import WIDTH, Browser, serve  # noqa: E402
from race_picture import Picture, first_picture, loaded, same_race  # noqa: E402

RUNNING = "document.body.dataset.state === 'running'"


def role(tab):
    return tab.evaluate("document.body.dataset.state + ' ' + document.body.dataset.role")


def saves(tab):
    return int(tab.evaluate("document.body.dataset.saves"))


def start(tab, url, what):
    tab.navigate(url)
    tab.wait_for(RUNNING, 10, what)


def asks_for_password(tab, what):
    """A key does not end the saver: the password dialog comes up over it."""
    tab.press(" ")
    time.sleep(1)
    assert tab.evaluate("document.body.dataset.state") == "running", \
        f"{what} ended without asking for the password"


def password_set_in_one_tab_holds_in_every_tab(browser, url):
    one, two = browser.open_page(), browser.new_tab()
    start(one, url, "the first tab races")
    start(two, url, "the second tab races")
    one.press(" ")
    one.wait_for("document.body.dataset.state === 'ended'", 10, "a key ends the first tab's saver")
    # The configure dialog: Password Protected ticked, a password set, OK.
    one.evaluate("document.getElementById('configure').click()")
    one.wait_for(RUNNING, 10, "the configure dialog opens")
    time.sleep(0.5)
    one.press("p", alt=True)
    one.press("s", alt=True)
    time.sleep(0.3)
    one.type("gator")
    one.press("Tab")
    one.type("gator")
    one.press("Enter")
    time.sleep(0.3)
    one.press("Enter")
    one.wait_for("document.body.dataset.state === 'ended'", 10, "the configure dialog closes")
    stored = one.stored("control.ini")
    assert stored and b"PWProtected=1" in bytes(stored["data"]), stored
    # The second tab's saver, running all along, asks for the password now; the password ends
    # it, and its own save keeps the settings.
    time.sleep(0.5)
    asks_for_password(two, "the second tab")
    two.type("gator")
    two.press("Enter")
    two.wait_for("document.body.dataset.state === 'ended' && document.body.dataset.saves !== '0'",
                 10, "the password ends the second tab's saver, which stores its race")
    assert two.stored("control.ini") == stored, "the second tab's save undid the settings"
    three = browser.new_tab()
    start(three, url, "a third tab races")
    time.sleep(1)
    asks_for_password(three, "the third tab")
    print("tabs: a password set in one tab is asked for in a running tab and in a new one")


def one_tab_owns_the_race_and_the_next_takes_over(browser, url):
    one, two = browser.open_page(), browser.new_tab()
    start(one, url, "the first tab races")
    start(two, url, "the second tab races")
    assert role(one) == "running owner" and role(two) == "running guest", (role(one), role(two))
    first = first_picture(two.canvas)
    time.sleep(3)
    # The guest races on, from the stored race (none yet: a fresh one), and stores nothing.
    later = Picture(*two.canvas())
    assert later.lines == first.lines and later.racers != first.racers, \
        "the guest's race did not move"
    two.press(" ")
    two.wait_for("document.body.dataset.state === 'ended'", 10, "a key ends the guest")
    assert saves(two) == 0 and two.stored("vell.dat") is None, "the guest stored a race"
    two.evaluate("document.getElementById('again').click()")
    two.wait_for(RUNNING, 10, "the guest starts again")
    assert role(two) == "running guest", role(two)
    last = Picture(*one.canvas())
    one.close()
    # The owner's race, stored as it closed, goes on in the tab that takes over.
    two.wait_for("document.body.dataset.state === 'running' && "
                 "document.body.dataset.role === 'owner'", 10, "the guest takes over")
    same_race(last, first_picture(two.canvas), loaded(two), 4)
    assert two.stored("vell.dat")["version"] == 1, two.stored("vell.dat")
    two.press(" ")
    two.wait_for("document.body.dataset.state === 'ended' && document.body.dataset.saves !== '0'",
                 10, "the new owner stores the race")
    assert two.stored("vell.dat")["version"] == 2, two.stored("vell.dat")
    print("tabs: one owner; the guest stores nothing and takes over the owner's race")


def a_closed_tab_keeps_its_race(browser, url):
    one = browser.open_page()
    start(one, url, "the page races")
    fresh = first_picture(one.canvas)
    time.sleep(30)
    last = Picture(*one.canvas())
    one.close()
    two = browser.new_tab()
    two.navigate(url)
    resumed = first_picture(two.canvas)
    racers, places = same_race(last, resumed, loaded(two), 3)
    moved = min(abs(a[0] - b[0]) for a, b in zip(fresh.racers, resumed.racers))
    assert moved > 20, f"the resumed race is the fresh one (moved {moved} pixels)"
    # A reload mid-race, likewise.
    time.sleep(2)
    two.evaluate("window.beforeReload = true")
    last = Picture(*two.canvas())
    two.send("Page.reload")
    two.wait_for("window.beforeReload === undefined && " + RUNNING, 10, "the page reloads")
    same_race(last, first_picture(two.canvas), loaded(two), 4)
    print(f"tabs: closed after 30 s of racing, the next tab goes on with the race "
          f"(racers {racers} at {places}), and after a reload")


def a_hidden_tab_rests_and_goes_on(browser, url):
    one = browser.open_page()
    start(one, url, "the page races")
    time.sleep(3)
    before = Picture(*one.canvas())
    # A tab in front of it, in the same window, hides it: its saver ends and stores the race.
    other = browser.new_tab("about:blank", window=False)
    one.wait_for("document.visibilityState === 'hidden' && document.body.dataset.state === "
                 "'paused' && document.body.dataset.saves === '1'", 10,
                 "the hidden tab's saver ends and stores its race")
    time.sleep(2)
    other.close()
    one.send("Page.bringToFront")
    one.wait_for("document.visibilityState === 'visible' && " + RUNNING, 10,
                 "the tab shown again races again")
    same_race(before, first_picture(one.canvas), loaded(one), 4)
    print("tabs: a hidden tab stores its race and goes on with it when shown")


def without_web_locks_a_lease_keeps_one_owner(browser, url):
    hide = "Object.defineProperty(Navigator.prototype, 'locks', {get() { return undefined; }});"
    one, two = browser.open_page(), browser.new_tab()
    for tab in (one, two):
        tab.send("Page.addScriptToEvaluateOnNewDocument", {"source": hide})
    start(one, url, "the first tab races")
    start(two, url, "the second tab races")
    assert two.evaluate("navigator.locks === undefined")
    assert role(one) == "running owner" and role(two) == "running guest", (role(one), role(two))
    one.close()
    # At once, not when the closed tab's lease runs out (5 s).
    two.wait_for("document.body.dataset.role === 'owner' && " + RUNNING, 3,
                 "the guest takes over from a closed owner")
    print("tabs: without Web Locks, one owner by a lease, handed over on close")


def the_page_says_when_it_cannot_run(browser, url):
    tab = browser.open_page()
    tab.send("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.WebAssembly;"})
    tab.navigate(url)
    tab.wait_for("document.body.dataset.state === 'failed'", 10, "a page without WebAssembly")
    text = tab.evaluate("document.getElementById('notice').innerText")
    assert "WebAssembly" in text and tab.evaluate(
        "document.getElementById('notice').getBoundingClientRect().width") > 0, text
    tab.screenshot(os.environ.get("FENDASH_NO_WASM_SCREENSHOT"))
    # A missing program (a broken upload): the notice says it could not start.
    broken = browser.new_tab()
    broken.send("Network.enable")
    broken.send("Network.setBlockedURLs", {"urls": ["*fendash.wasm"]})
    broken.navigate(url)
    broken.wait_for("document.body.dataset.state === 'failed'", 10, "a page whose wasm fails")
    text = broken.evaluate("document.getElementById('notice').innerText")
    assert "could not start" in text, text
    quiet = browser.new_tab()
    quiet.send("Emulation.setScriptExecutionDisabled", {"value": True})
    quiet.navigate(url)
    time.sleep(1)
    text = quiet.evaluate("document.querySelector('noscript .notice') &&"
                          " document.querySelector('noscript .notice').innerText")
    assert text and "needs JavaScript" in text, text
    quiet.screenshot(os.environ.get("FENDASH_NO_SCRIPT_SCREENSHOT"))
    print("page: says so without WebAssembly, without its program, without JavaScript")


def a_touch_wakes_the_saver_and_the_icon_shows(browser, url):
    tab = browser.open_page()
    start(tab, url, "the page races")
    time.sleep(1)
    # A finger put on the screen, not yet lifted, as a mouse button goes down.
    tab.send("Input.dispatchTouchEvent",
             {"type": "touchStart", "touchPoints": [{"x": WIDTH // 2, "y": 300}]})
    tab.wait_for("document.body.dataset.state === 'ended'", 5, "a touch ends the saver")
    tab.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    icon = tab.evaluate("""new Promise(resolve => {
        const image = new Image();
        image.onload = () => {
          const c = document.createElement('canvas');
          c.width = image.naturalWidth; c.height = image.naturalHeight;
          const g = c.getContext('2d');
          g.drawImage(image, 0, 0);
          const d = g.getImageData(0, 0, c.width, c.height).data;
          let opaque = 0;
          for (let i = 3; i < d.length; i += 4) if (d[i]) ++opaque;
          resolve([c.width, c.height, opaque]);
        };
        image.onerror = () => resolve(null);
        image.src = document.querySelector('link[rel=icon]').href;
      })""")
    assert icon and icon[:2] == [32, 32] and icon[2] > 100, icon
    print(f"page: a touch wakes the saver; the icon is {icon[0]} x {icon[1]}")


def an_earlier_pages_files_come_over(browser, url):
    """The page's earlier versions kept the folder in emscripten's IDBFS database (one record
    per path): a password set there still holds."""
    tab = browser.open_page()
    tab.navigate(url.replace("index.html", "favicon.ico"))  # the origin, without the page
    time.sleep(0.5)
    tab.evaluate("""new Promise(resolve => {
        const open = indexedDB.open('/fendash', 21);
        open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA');
        open.onsuccess = () => {
          const t = open.result.transaction('FILE_DATA', 'readwrite');
          const text = '[ScreenSaver.Vell]\\r\\nPWProtected=1\\r\\n';
          t.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 33206,
              contents: new TextEncoder().encode(text)}, '/fendash/control.ini');
          t.oncomplete = () => { open.result.close(); resolve(true); };
        };
      })""")
    start(tab, url, "the page races")
    time.sleep(1)
    asks_for_password(tab, "a page with the earlier page's password protection")
    assert b"PWProtected=1" in bytes(tab.stored("control.ini")["data"])
    print("page: the earlier page's stored files come over")


CASES = [password_set_in_one_tab_holds_in_every_tab,
         one_tab_owns_the_race_and_the_next_takes_over,
         a_closed_tab_keeps_its_race,
         a_hidden_tab_rests_and_goes_on,
         without_web_locks_a_lease_keeps_one_owner,
         the_page_says_when_it_cannot_run,
         a_touch_wakes_the_saver_and_the_icon_shows,
         an_earlier_pages_files_come_over]


def main():
    server, base = serve(os.path.abspath(sys.argv[1]))
    chosen = sys.argv[2:]
    try:
        for case in CASES:
            if chosen and case.__name__ not in chosen:
                continue
            with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
                browser = Browser(profile)
                try:
                    case(browser, base + "index.html")
                finally:
                    browser.close()
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
