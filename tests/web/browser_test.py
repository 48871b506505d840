#!/usr/bin/env python3
"""The web build played in headless Chromium at a phone's size (412 x 915), driven over the
DevTools protocol from a server on 127.0.0.1: the page loads and draws the menu, a tap on PLAY
reaches the garage, a race started by touch steers left and right under device-orientation
overrides, holding the nitro button boosts, and the settings and gold saved in that visit are
there again after the page is reloaded.

    browser_test.py BUILD_WEB_DIR [--shots DIR]
Exits 77 (skipped) when Chromium or the web build is not there.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "web"))
import cdp  # noqa: E402
import png  # noqa: E402
import serve  # noqa: E402

W, H = 412, 915
UI = W / 720.0  # the UI's reference width of 720 units fits this portrait screen


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(77)


class Check:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok


def ui_point(x, y, anchor="centre"):
    """CSS pixels of a point given in UI units from the screen's centre (or its bottom edge)."""
    if anchor == "bottom":
        return W / 2 + x * UI, H - y * UI
    if anchor == "bottomright":
        return W - x * UI, H - y * UI
    if anchor == "topright":
        return W - x * UI, y * UI
    return W / 2 + x * UI, H / 2 - y * UI


class Game:
    """The game's page and its event trace (the page writes it with ?trace)."""

    def __init__(self, browser):
        self.b = browser

    def events(self):
        text = self.b.js("(() => { try { return Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'}); }"
                         " catch (e) { return ''; } })()")
        return [json.loads(line) for line in (text or "").splitlines() if line]

    def wait(self, pred, what, timeout=40):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            hits = [e for e in self.events() if pred(e)]
            if hits:
                return hits[-1]
            time.sleep(0.15)
        raise cdp.BrowserError("timed out after %d s waiting for %s" % (timeout, what))

    def load(self, url):
        self.b.goto(url)
        self.b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90, "the game to start")

    def frame(self):
        ev = self.events()
        return ev[-1]["f"] if ev else 0


def scene(name):
    return lambda e: e["ev"] == "scene" and e["name"] == name


def notify(name, body=None):
    return lambda e: e["ev"] == "notify" and e["name"] == name and (body is None or e["body"] == body)


def settled(read, ok, at_least, patience=5.0):
    """What read() gives after at_least seconds, or later while ok() does not hold yet, up to
    patience seconds in all: a loaded machine runs the page's sound and frames late."""
    start = time.time()
    time.sleep(at_least)
    value = read()
    while not ok(value) and time.time() - start < patience:
        time.sleep(0.25)
        value = read()
    return value


def held_until(b, press, release, at_least, moved):
    """Holds a control for at_least seconds, and on while the screenshot does not show the road
    moved that way yet, up to 8 s: a loaded machine draws the page's frames late. The last
    screenshot, taken while still held."""
    press()
    start = time.time()
    time.sleep(at_least)
    shot = b.screenshot()
    while not moved(shot) and time.time() - start < 8.0:
        time.sleep(0.5)
        shot = b.screenshot()
    release()
    return shot


def asphalt_centre(shot):
    """The horizontal centre of the road surface (dark blue-grey asphalt, bluer than sand, gravel
    or grass beside it) in the band ahead of the car:
    a car steered to the left sees the road to its right, and the other way round."""
    rows = png.read(shot)
    xs = []
    for y in range(int(H * 0.22), int(H * 0.46), 2):
        for x, (r, g, b) in enumerate(rows[y]):
            if b - max(r, g) >= 12 and b < 140:
                xs.append(x)
    return sum(xs) / len(xs) if xs else W / 2


def colour_at(rows, x, y):
    return rows[int(y)][int(x)]


def button_at(b, x, y0, y1, test, what):
    """The middle of the first run of button-coloured pixels down the column x between y0 and y1
    (the layout moves when an ad banner takes the bottom of the screen). A run ends where 12
    pixels in a row are not of the colour (a button's label interrupts it for less)."""
    rows = png.read(b.screenshot())
    first = last = None
    for y in range(int(y0), int(y1)):
        if test(*colour_at(rows, x, y)):
            first = y if first is None else first
            last = y
        elif last is not None and y - last > 12:
            break
    if first is None:
        raise cdp.BrowserError("no %s on the screen" % what)
    return x, (first + last) / 2


def button_in(b, y0, y1, test, what):
    """The middle of the pixels of a button's colour in the band between y0 and y1."""
    rows = png.read(b.screenshot())
    pts = [(x, y) for y in range(int(y0), int(y1), 2) for x in range(0, W, 2) if test(*rows[y][x])]
    if len(pts) < 100:
        raise cdp.BrowserError("no %s on the screen" % what)
    xs, ys = sorted(p[0] for p in pts), sorted(p[1] for p in pts)
    return xs[len(xs) // 2], ys[len(ys) // 2]


def orange(r, g, b):
    return r > 220 and 110 < g < 180 and b < 80


def green(r, g, b):
    return g > 150 and g > r + 60 and g > b + 40


def close_ad(b):
    """Closes the simulated interstitial (a light full-screen card) if one is up; its close
    button shows after a second."""
    for _ in range(3):
        rows = png.read(b.screenshot())
        if min(colour_at(rows, W / 2, H * 0.75)) < 220:
            return
        b.touch(W - 56, 95)
        time.sleep(0.8)


def saved_gold(b, node, node_js, work, name):
    """The gold in the page's saved data: its files, read by the Node build of the game."""
    if not node or not os.path.isfile(node_js):
        return None
    d = os.path.join(work, name)
    os.makedirs(d)
    files = b.js("Module.FS.readdir('/data').filter(n => n.startsWith('settings.db'))")
    for f in files:
        data = b.js("Array.from(Module.FS.readFile('/data/%s'))" % f)
        with open(os.path.join(d, f), "wb") as out:
            out.write(bytes(data))
    out = subprocess.run([node, "--no-experimental-fetch", node_js, "--headless", "--scene", "Game", "--frames", "1",
                          "--data-dir", d, "--summary"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=120).stdout
    return json.loads(out.strip().split(b"\n")[-1])["savedGold"]


def main():
    args = sys.argv[1:]
    shots = None
    if "--shots" in args:
        i = args.index("--shots")
        shots = args[i + 1]
        del args[i:i + 2]
        os.makedirs(shots, exist_ok=True)
    web = os.path.abspath(args[0])
    if not cdp.find_chromium():
        skip("chromium is not installed (scripts/setup installs it)")
    for f in ("index.html", "nitro-lanes.js", "nitro-lanes.wasm", "nitro-lanes.data"):
        if not os.path.isfile(os.path.join(web, f)):
            skip("there is no web build in %s (scripts/build-web makes it)" % web)
    node = shutil.which("node") or shutil.which("nodejs")
    node_js = os.path.join(web, "node", "nitro-lanes.js")

    check = Check()
    server = serve.start(web)
    base = "http://127.0.0.1:%d/" % server.server_port
    work = tempfile.mkdtemp(prefix="nitro-browser-")

    def keep(name, data):
        if shots:
            with open(os.path.join(shots, name), "wb") as f:
                f.write(data)

    try:
        with cdp.Browser(W, H) as b:
            g = Game(b)
            b.js("1")
            g.load(base + "?trace&seed=5")
            b.orientation(0, 90, 0)  # held upright
            check(b.js("!!document.createElement('canvas').getContext('webgl2')"), "the browser gives WebGL 2")
            g.wait(scene("MainMenu"), "the menu")
            time.sleep(1.5)  # the menu's buttons fly in
            shot = b.screenshot()
            keep("menu.png", shot)
            rows = png.read(shot)
            r, gr, bl = colour_at(rows, *ui_point(-150, 20))  # on PLAY, beside its label
            check(gr > 120 and gr > r + 40 and gr > bl + 20, "the menu is drawn: PLAY is green (%d,%d,%d)" % (r, gr, bl))
            x0, y0 = ui_point(-260, 470)
            x1, y1 = ui_point(260, 390)
            box = [rows[y][x] for y in range(int(y0), int(y1)) for x in range(int(x0), int(x1))]
            yellow = sum(1 for (r, gr, bl) in box if r > 200 and gr > 150 and bl < 110) / max(1, len(box))
            check(yellow > 0.2, "the menu is drawn: the title is yellow (%.0f%% of its box)" % (100 * yellow))
            check(b.js("[canvas.width, canvas.height].join('x')") == "%dx%d" % (W, H),
                  "the canvas fills the portrait screen")

            b.touch(W - 41, 41)  # the sound switch in the top right corner
            g.wait(notify("SOUND_OFF", True), "the sound to be switched off")
            check(True, "a tap on the sound switch turns the sound off")

            b.touch(*ui_point(0, 20))
            g.wait(notify("SHOW_SELECT_CAR"), "the garage after a tap on PLAY")
            check(True, "a tap on PLAY opens the garage")
            time.sleep(1.5)
            keep("garage.png", b.screenshot())

            b.touch(*button_in(b, H * 0.75, H, green, "RACE! button"))
            g.wait(scene("Game"), "the race after a tap on RACE!")
            time.sleep(1.5)
            b.touch(W / 2, H * 0.55)  # a tap starts the countdown
            g.wait(notify("START_GAME"), "the race to start after the countdown")
            check(True, "a race started by touch")

            # The left edge down steers left, the right edge down right.
            left = held_until(b, lambda: b.orientation(0, 60, -60), lambda: None, 2.0,
                              lambda shot: asphalt_centre(shot) > W / 2 + 20)
            keep("race-left.png", left)
            right = held_until(b, lambda: b.orientation(0, 60, 60), lambda: b.orientation(0, 90, 0), 2.5,
                               lambda shot: asphalt_centre(shot) < W / 2 - 20)
            keep("race-right.png", right)
            cl, cr = asphalt_centre(left), asphalt_centre(right)
            check(cl > W / 2 + 20, "tilted left, the car is on the left of the road (road centre at x=%.0f)" % cl)
            check(cr < W / 2 - 20, "tilted right, the car is on the right of the road (road centre at x=%.0f)" % cr)

            pressed_at = g.frame()
            b.touch_down(*ui_point(150, 150, "bottomright"))
            time.sleep(2.0)
            keep("race-nitro.png", b.screenshot())
            b.touch_up()
            released_at = g.frame()
            time.sleep(1.0)
            ev = g.events()
            boost = [e for e in ev if e["ev"] == "speedState" and e["to"] == 1 and pressed_at <= e["f"] <= released_at]
            check(bool(boost), "holding the nitro button switches the car to its boost")
            fast = [e["speed"] for e in ev if e["ev"] == "race" and pressed_at < e["f"] <= released_at + 15]
            base_speed = max((e["base"] for e in ev if e["ev"] == "race"), default=0)
            check(bool(fast) and max(fast) > base_speed + 8,
                  "the boost lifts the speed above the base %.0f (to %.1f)" % (base_speed, max(fast or [0])))
            slow = [e for e in ev if e["ev"] == "speedState" and e["to"] != 1 and e["f"] >= released_at - 2]
            check(bool(slow), "letting go of the nitro button ends the boost")

            # Weave through the traffic until the race has won gold (near misses and coins) or is
            # over; then back to the menu. The game saves on the way either way.
            b.js("window.__persisted = 0; Module.onNitroPersisted = () => { window.__persisted++; }; 1")
            end, side = time.monotonic() + 45, 1
            while time.monotonic() < end:
                ev = g.events()
                races = [e for e in ev if e["ev"] == "race"]
                if (races and races[-1]["gold"] > 0) or any(e["ev"] == "state" and e["to"] == 2 for e in ev):
                    break
                b.orientation(0, 60, 45 * side)
                side = -side
                time.sleep(1.2)
            b.orientation(0, 90, 0)
            ev = g.events()
            over = any(e["ev"] == "state" and e["to"] == 2 for e in ev)
            gold = [e["gold"] for e in ev if e["ev"] == "race"][-1]
            if not over:
                b.touch(*ui_point(41 / UI, 40 / UI, "topright"))
                paused = g.wait(lambda e: notify("PAUSE_GAME")(e) or (e["ev"] == "state" and e["to"] == 2),
                                "the pause dialog")
                over = paused["ev"] == "state"
            if not over:
                time.sleep(1.5)
                close_ad(b)  # pausing may bring up an interstitial over the dialog
                keep("paused.png", b.screenshot())
                b.touch(*button_at(b, W / 2, H * 0.35, H * 0.75, orange, "MENU button"))
                g.wait(lambda e: e["ev"] == "scene" and e["name"] in ("Menu", "MainMenu") and e["f"] > released_at,
                       "the menu again")
            gold = [e["gold"] for e in g.events() if e["ev"] == "race"][-1]
            b.wait_for("window.__persisted > 0", 20, "the saved data to be written to the browser's storage")
            print("note  the race %s with %d gold" % ("ended" if over else "was left", gold))

            before = saved_gold(b, node, node_js, work, "before")
            b.reload()
            b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90, "the reloaded game")
            g.wait(lambda e: e["ev"] == "scene" and e["name"] in ("Menu", "MainMenu"), "the menu after the reload")
            check(any(notify("SOUND_OFF", True)(e) for e in g.events()),
                  "after a reload the sound is still off")
            after = saved_gold(b, node, node_js, work, "after")
            if after is not None:
                check(before is not None and before >= max(gold, 1) and after == before,
                      "after a reload the saved gold is still the %s saved after the race (which won %d): %s"
                      % (before, gold, after))
            else:
                print("note  no Node build: the saved gold is not read back")
    except cdp.BrowserError:
        raise
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    if check.failures:
        raise SystemExit("%d checks failed" % len(check.failures))


if __name__ == "__main__":
    main()
