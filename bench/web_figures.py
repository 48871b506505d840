#!/usr/bin/env python3
"""Figures of the web build in headless Chromium (a measurement to read, not a test):
the download as the server sends it (gzip), the time from the page's start to its first drawn
game frame, and the browser's main-thread time per frame in a race (Chromium's TaskDuration
over a stretch of frames; the software GL work of its GPU process is not in it).

    python3 bench/web_figures.py [build-web]
"""
import json
import os
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "web"))
import cdp  # noqa: E402
import serve  # noqa: E402


def main():
    web = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-web"))
    server = serve.start(web)
    base = "http://127.0.0.1:%d/" % server.server_port
    total = 0
    for f in ("index.html", "page.js", "nitro-lanes.js", "nitro-lanes.wasm", "nitro-lanes.data"):
        req = urllib.request.Request(base + f, headers={"Accept-Encoding": "gzip"})
        with urllib.request.urlopen(req) as r:
            n = len(r.read())
        total += n
        print("download %-18s %9d bytes gzip" % (f, n))
    print("download total              %9d bytes (%.2f MB)" % (total, total / 1e6))
    with cdp.Browser(412, 915) as b:
        b.goto(base + "?trace&seed=5")
        # First drawn frame: the page's time at the first animation frame after main() ran.
        b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90)
        first = b.js("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))))")
        print("first frame                 %9.0f ms after the page's start (headless Chromium)" % first)
        b.js("Module.onNitroPersisted = null; 1")

        def frame():
            text = b.js("Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'})")
            lines = [json.loads(x) for x in text.splitlines() if x]
            return lines[-1]["f"], lines

        # Into a race: the autopilot is not in the page, so drive it as the browser test does.
        while not any(e["ev"] == "scene" and e["name"] == "MainMenu" for e in frame()[1]):
            time.sleep(0.2)
        time.sleep(1.5)
        b.touch(206, 446)
        time.sleep(2.0)
        b.touch(206, 852)
        while not any(e["ev"] == "scene" and e["name"] == "Game" for e in frame()[1]):
            time.sleep(0.2)
        time.sleep(1.5)
        b.touch(206, 500)
        while not any(e.get("name") == "START_GAME" for e in frame()[1]):
            time.sleep(0.2)
        time.sleep(2.0)

        def task():
            m = {x["name"]: x["value"] for x in b.call("Performance.getMetrics")["metrics"]}
            return m["TaskDuration"]

        b.call("Performance.enable")
        f0, t0, w0 = frame()[0], task(), time.monotonic()
        time.sleep(10.0)
        f1, t1, w1 = frame()[0], task(), time.monotonic()
        frames = max(1, f1 - f0)
        print("race frames                 %9.1f per second of real time" % (frames / (w1 - w0)))
        print("race main-thread time       %9.2f ms per frame (Chromium TaskDuration)" % (1000 * (t1 - t0) / frames))
    server.shutdown()


if __name__ == "__main__":
    main()
