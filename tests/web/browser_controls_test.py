#!/usr/bin/env python3
"""The web build's other ways in, in headless Chromium over the DevTools protocol:

- a phone without tilt (no orientation events): the sound is suspended until the first tap and
  runs after it, the sound switch pauses what plays; after the first tap the page offers the
  left and right steering zones and says so, and holding a zone steers the car that way;
- a hidden tab (another tab in front) stops the race's frames and saves: what the page holds
  is in the browser's storage; the race goes on when the tab is shown again;
- a second tab of the game plays without writing and says so; the first tab's saved data is
  not changed by it (after the first tab reloads, its own sound setting and gold are there);
- a desktop-size page whose browser keeps no data (private browsing: no IndexedDB) plays on in
  memory and says so once, and the arrow keys steer;
- a page that gets no WebGL 2 context says so instead of showing nothing.
Gamepads cannot be emulated over the protocol, so they are not tested here.

    browser_controls_test.py BUILD_WEB_DIR
Exits 77 (skipped) when Chromium or the web build is not there.
"""
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "web"))
import browser_test as bt  # noqa: E402
import cdp  # noqa: E402
import png  # noqa: E402
import serve  # noqa: E402

W, H = bt.W, bt.H
AL_PLAYING = 0x1012
SOUND = """(() => { const out = { states: [], playing: 0 };
  for (const id in AL.contexts) { const c = AL.contexts[id]; if (!c) continue;
    out.states.push(c.audioCtx.state);
    for (const s of Object.values(c.sources || {})) if (s.state === %d) out.playing++; }
  return out; })()""" % AL_PLAYING
# The page's saved files as the browser's storage holds them, against the files the game has.
STORED_AS_IN_MEMORY = """new Promise((done) => {
  const open = indexedDB.open('/data');
  open.onerror = () => done('no database');
  open.onsuccess = () => {
    const get = open.result.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').get('/data/settings.db');
    get.onerror = () => done('no file');
    get.onsuccess = () => {
      const kept = get.result && get.result.contents, now = Module.FS.readFile('/data/settings.db');
      if (!kept) return done('no file');
      done(kept.length === now.length && kept.every((b, i) => b === now[i]) ? 'same' : 'differs');
    };
  };
})"""
NO_WEBGL_CONTEXT = ("const getContext = HTMLCanvasElement.prototype.getContext;"
                    "HTMLCanvasElement.prototype.getContext = function (kind, attrs) {"
                    "  return kind === 'webgl2' ? null : getContext.call(this, kind, attrs); };")
NO_INDEXEDDB = "Object.defineProperty(window, 'indexedDB', { get: () => undefined, configurable: true });"


def road_centre(shot, x0, x1, h):
    """The asphalt's centre in the band ahead of the car, in a canvas from x0 to x1 (CSS pixels)."""
    rows = png.read(shot)
    xs = [x for y in range(int(h * 0.22), int(h * 0.46), 2) for x in range(int(x0), int(x1))
          if rows[y][x][2] - max(rows[y][x][0], rows[y][x][1]) >= 12 and rows[y][x][2] < 140]
    return sum(xs) / len(xs) if xs else (x0 + x1) / 2


def storage_notices(b, words):
    return [n for n in b.js("Module.notices.slice()") if words in n]


def phone_checks(check, b, base, work):
    g = bt.Game(b)
    g.load(base + "?trace&seed=5")
    g.wait(bt.scene("MainMenu"), "the menu")
    time.sleep(1.5)
    sound = b.js(SOUND)
    check(sound["states"] == ["suspended"], "before any tap the sound is suspended (%s)" % sound["states"])
    switch = (W - 41, 41)
    b.touch(*switch)  # the first tap: the sound goes off, and the browser lets sound start
    g.wait(bt.notify("SOUND_OFF", True), "the sound switched off")
    states = bt.settled(lambda: b.js(SOUND)["states"], lambda v: v == ["running"], 0.5)
    check(states == ["running"], "after the first tap the sound runs (%s)" % states)
    since = g.frame()
    b.touch(*switch)
    g.wait(lambda e: bt.notify("SOUND_OFF", False)(e) and e["f"] > since, "the sound switched on")
    on = bt.settled(lambda: b.js(SOUND)["playing"], lambda v: v > 0, 0.5)
    b.touch(*switch)
    off = bt.settled(lambda: b.js(SOUND)["playing"], lambda v: v == 0, 1.0)
    check(on > 0 and off == 0, "the sound switch stops what plays (%d sounds playing with it on, %d off)" % (on, off))

    b.touch(*bt.ui_point(0, 20))
    g.wait(bt.notify("SHOW_SELECT_CAR"), "the garage after a tap on PLAY")
    time.sleep(1.5)
    hidden = b.js("getComputedStyle(document.getElementById('zone-left')).display")
    check(hidden == "none", "out of a race the steering zones stay hidden (%s in the garage)" % hidden)
    b.touch(*bt.button_in(b, H * 0.75, H, bt.green, "RACE! button"))
    g.wait(bt.scene("Game"), "the race after a tap on RACE!")
    time.sleep(1.5)
    b.touch(W / 2, H * 0.4)
    g.wait(bt.notify("START_GAME"), "the race to start after the countdown")
    shown = b.js("getComputedStyle(document.getElementById('zone-left')).display + ' ' + "
                 "getComputedStyle(document.getElementById('zone-right')).display")
    check(shown == "flex flex", "without tilt the page offers the steering zones (%s)" % shown)
    said = storage_notices(b, "hold the left or right edge")
    check(len(said) == 1, "and says so once (%s)" % said)

    left = bt.held_until(b, lambda: b.touch_down(W * 0.08, H * 0.5), b.touch_up, 2.0,
                      lambda shot: road_centre(shot, 0, W, H) > W / 2 + 20)
    right = bt.held_until(b, lambda: b.touch_down(W * 0.92, H * 0.5), b.touch_up, 2.5,
                       lambda shot: road_centre(shot, 0, W, H) < W / 2 - 20)
    cl, cr = road_centre(left, 0, W, H), road_centre(right, 0, W, H)
    check(cl > W / 2 + 20, "holding the left zone steers left (the road's centre at x=%.0f)" % cl)
    check(cr < W / 2 - 20, "holding the right zone steers right (the road's centre at x=%.0f)" % cr)

    # Another tab in front hides this one.
    other = b.new_tab("about:blank")
    time.sleep(0.5)
    check(b.js("document.visibilityState") == "hidden", "a tab in front hides the game's tab")
    f0 = g.frame()
    time.sleep(1.5)
    f1 = g.frame()
    check(f1 - f0 <= 1, "a hidden tab runs no race frames (%d in 1.5 s)" % (f1 - f0))
    said = [e for e in g.events() if e["ev"] == "log" and "window hidden" in e["msg"]]
    check(bool(said), "hiding the tab saves (the game says so)")
    b.wait_for("Module.nitroStorage.busy === false", 10, "the write to the browser's storage")
    check(b.js(STORED_AS_IN_MEMORY) == "same", "after hiding, the browser's storage holds what the game saved")
    other.close()
    time.sleep(1.0)
    # 15 frames, in 1 s on an idle machine; a loaded one is given up to 5 s.
    f2, start = g.frame(), time.time()
    time.sleep(1.0)
    while g.frame() - f2 < 15 and time.time() - start < 5.0:
        time.sleep(0.25)
    check(g.frame() - f2 >= 15, "shown again, the game runs on (%d frames in %.1f s)"
          % (g.frame() - f2, time.time() - start))

    # A second tab of the game while this one holds the saved data. The sound is off here, and
    # saved so: the second tab turns it on, which must not reach the saved data.
    before = bt.saved_gold(b, bt.NODE, bt.NODE_JS, work, "before")
    tab = b.new_tab(base + "?trace&seed=6")
    g2 = bt.Game(tab)
    tab.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90, "the second tab's game")
    g2.wait(bt.scene("MainMenu"), "the second tab's menu")
    check(tab.js("Module.nitroStorage.owner") is False, "the second tab does not write the saved data")
    said = storage_notices(tab, "open in another tab")
    check(len(said) == 1, "and says so (%s)" % said)
    time.sleep(1.5)
    since = g2.frame()
    tab.touch(*switch)
    g2.wait(lambda e: bt.notify("SOUND_OFF", False)(e) and e["f"] > since, "the sound switched on in the second tab")
    time.sleep(1.0)
    tab.close()
    b.reload()
    b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90, "the reloaded game")
    g.wait(bt.scene("MainMenu"), "the menu after the reload")
    off = [e["body"] for e in g.events() if bt.notify("SOUND_OFF")(e)]
    check(off[:1] == [True], "after the second tab, the first tab's sound setting is its own (off): %s" % off[:1])
    after = bt.saved_gold(b, bt.NODE, bt.NODE_JS, work, "after")
    if after is not None:
        check(before is not None and after == before, "and its saved gold too (%s, was %s)" % (after, before))


def desktop_checks(check, b, base):
    b.call("Page.addScriptToEvaluateOnNewDocument", {"source": NO_INDEXEDDB})
    g = bt.Game(b)
    g.load(base + "?scene=Game&trace&seed=5")
    g.wait(bt.scene("Game"), "the race")
    box = b.js("(() => { const r = canvas.getBoundingClientRect(); return [r.left, r.right, r.height]; })()")
    x0, x1, h = box
    check(x1 - x0 < h, "a desktop page shows the portrait column (%.0f x %.0f)" % (x1 - x0, h))
    said = storage_notices(b, "keeps no data")
    check(len(said) == 1, "without the browser's storage the page says so (%s)" % said)
    time.sleep(1.5)
    b.click((x0 + x1) / 2, h * 0.4)
    g.wait(bt.notify("START_GAME"), "the race to start after a click")
    mid = (x0 + x1) / 2

    def held(key, at_least, moved):
        return bt.held_until(b, lambda: b.key(key, True), lambda: b.key(key, False), at_least,
                          lambda shot: moved(road_centre(shot, x0, x1, h)))

    left = held("ArrowLeft", 2.0, lambda c: c > mid + 20)
    right = held("ArrowRight", 2.5, lambda c: c < mid - 20)
    cl, cr = road_centre(left, x0, x1, h), road_centre(right, x0, x1, h)
    check(cl > mid + 20, "the left arrow steers left (the road's centre at x=%.0f of %.0f)" % (cl, mid))
    check(cr < mid - 20, "the right arrow steers right (the road's centre at x=%.0f of %.0f)" % (cr, mid))
    saves = b.js("Module.nitroStorage.ok") is False and len(storage_notices(b, "keeps no data")) == 1
    # The race reports once a game second: a newer report than the last one means it goes on.
    def last_race():
        return max((e["f"] for e in g.events() if e["ev"] == "race"), default=-1)
    last = last_race()
    newer = bt.settled(last_race, lambda f: f > last, 1.2)
    check(saves and last >= 0 and newer > last,
          "the race plays on in memory, and the page said so only once (race reports at frames %d, then %d)"
          % (last, newer))

    # A browser that has WebGL 2 but gives the page no context (a blocked graphics driver).
    tab = b.new_tab("about:blank")
    tab.call("Page.addScriptToEvaluateOnNewDocument", {"source": NO_WEBGL_CONTEXT})
    tab.goto(base + "?trace")
    tab.wait_for("document.getElementById('message').style.display === 'block'", 30, "the page's message")
    said = tab.js("document.getElementById('message').textContent")
    check("needs WebGL 2" in said and tab.js("Module.calledRun && !Module.ctx"),
          "without a WebGL 2 context the page says what is missing (%s)" % said[:40])
    ran = [e for e in bt.Game(tab).events() if e["f"] > 0]
    written = storage_notices(tab, "could not be written")
    check(not ran and not written, "and plays no frames unseen (%d events after frame 0; %s)" % (len(ran), written))
    tab.close()


def main():
    web = os.path.abspath(sys.argv[1])
    if not cdp.find_chromium():
        bt.skip("chromium is not installed (scripts/setup installs it)")
    for f in ("index.html", "nitro-lanes.js", "nitro-lanes.wasm", "nitro-lanes.data"):
        if not os.path.isfile(os.path.join(web, f)):
            bt.skip("there is no web build in %s (scripts/build-web makes it)" % web)
    bt.NODE = shutil.which("node") or shutil.which("nodejs")
    bt.NODE_JS = os.path.join(web, "node", "nitro-lanes.js")
    check = bt.Check()
    server = serve.start(web)
    base = "http://127.0.0.1:%d/" % server.server_port
    work = tempfile.mkdtemp(prefix="nitro-browser-")
    try:
        # Sound that waits for a tap, as phones' browsers have it.
        with cdp.Browser(W, H, flags=["--autoplay-policy=document-user-activation-required"]) as b:
            phone_checks(check, b, base, work)
        with cdp.Browser(1280, 800, mobile=False) as b:
            desktop_checks(check, b, base)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    if check.failures:
        raise SystemExit("%d checks failed" % len(check.failures))


if __name__ == "__main__":
    main()
