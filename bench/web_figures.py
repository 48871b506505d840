#!/usr/bin/env python3
"""Figures of the web build in headless Chromium (a measurement to read, not a test):

- the download as the server sends it (gzip);
- the first frame: from the page's navigation to the first game frame drawn (the game's GL
  calls of that frame finished) and shown (the browser's next frame began, so the drawn one is
  on the screen), median of 10 loads after one not counted; beside it the native start-up
  (`bench_startup`, offscreen, from exec to the first presented frame) measured in the same
  spell, and the ratio;
- a race frame: the page at 412 x 915 in the race scene, played by the game's own driver
  (`?scene=Game&autopilot`): game frames per second, the CPU time of every Chromium process per
  game frame (the renderer's JS and wasm, the GPU process's software GL and its worker
  threads, the compositor), the renderer's main-thread time per frame (Chromium's
  TaskDuration), and each drawn frame from the start of its animation frame until a one-pixel
  read-back returns (the software GL has finished it); beside them the native frame at the same
  size (`bench_render --render-child race-night 412 915`: the drawing's median until the
  rasterizer is done plus the logic's median, and the CPU of every thread per frame) and the
  ratios;
- with --allocs, the wasm heap's allocations in steady race frames: the measuring builds (every
  malloc, calloc, realloc and aligned allocation counted, bench/common/alloc_counter.cc) are built,
  then the Node program (bench/web/race_allocs.cpp: the race driven as the native race
  benchmark drives it, 6,000 frames) and the page (the driver's race, counted around every
  animation frame and between them, with the call stacks of what allocates) are run.

    python3 bench/web_figures.py [--native build-bench] [--allocs] [build-web]
"""
import json
import os
import re
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "web"))
import cdp  # noqa: E402
import serve  # noqa: E402

W, H = 412, 915
LOADS = 10


def trace_events(b):
    text = b.js("(() => { try { return Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'}); }"
                " catch (e) { return ''; } })()")
    return [json.loads(x) for x in (text or "").splitlines() if x]


def wait_race(b, seconds):
    """Waits for the driver's race to start, then `seconds` more."""
    end = time.monotonic() + 60
    while not any(e.get("name") == "START_GAME" for e in trace_events(b)):
        if time.monotonic() > end:
            raise cdp.BrowserError("the race did not start")
        time.sleep(0.3)
    time.sleep(seconds)


def cpu_seconds(root_pid):
    """User and system time of a process and all its descendants (Chromium's renderer, GPU and
    utility processes are children of the browser process)."""
    children = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                st = f.read()
        except OSError:
            continue
        fields = st[st.rfind(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append((int(d), fields))
    total, todo = 0.0, [root_pid]
    tick = os.sysconf("SC_CLK_TCK")
    with open("/proc/%d/stat" % root_pid) as f:
        st = f.read()
    fields = st[st.rfind(")") + 2:].split()
    total += (int(fields[11]) + int(fields[12])) / tick
    while todo:
        pid = todo.pop()
        for child, fields in children.get(pid, []):
            total += (int(fields[11]) + int(fields[12])) / tick
            todo.append(child)
    return total


def downloads(base):
    total = 0
    for f in ("index.html", "page.js", "nitro-lanes.js", "nitro-lanes.wasm", "nitro-lanes.data"):
        req = urllib.request.Request(base + f, headers={"Accept-Encoding": "gzip"})
        with urllib.request.urlopen(req) as r:
            n = len(r.read())
        total += n
        print("download %-18s %9d bytes gzip" % (f, n))
    print("download total              %9d bytes (%.2f MB)" % (total, total / 1e6))


def first_frames(base):
    drawn, shown = [], []
    with cdp.Browser(W, H) as b:
        for i in range(LOADS + 1):
            b.goto(base + "?load=%d" % i)
            b.wait_for("typeof Module !== 'undefined' && Module.firstFrameShownMs > 0", 90, "the first frame")
            d, s = b.js("[Module.firstFrameDrawnMs, Module.firstFrameShownMs]")
            if i:
                drawn.append(d)
                shown.append(s)
    print("first frame drawn           %9.0f ms median after the page's start (%.0f to %.0f)"
          % (statistics.median(drawn), min(drawn), max(drawn)))
    print("first frame shown           %9.0f ms median (%.0f to %.0f)" % (statistics.median(shown), min(shown), max(shown)))
    return statistics.median(drawn), statistics.median(shown)


def native_startup(native):
    exe = os.path.join(native, "bench_startup")
    if not os.path.isfile(exe):
        print("native start-up: no %s (build the benchmarks, bench/README.md)" % exe)
        return None
    out = subprocess.run([exe, "--benchmark_filter=offscreen", "--benchmark_format=json"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=300).stdout
    b = json.loads(out)["benchmarks"][0]
    print("native start-up (offscreen) %9.1f ms median (%.1f to %.1f), %s"
          % (b["median_ms"], b["min_ms"], b["max_ms"], exe))
    return b["median_ms"]


def race_frames(base):
    with cdp.Browser(W, H) as b:
        b.goto(base + "?scene=Game&autopilot&trace&seed=5")
        b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90, "the game")
        wait_race(b, 10.0)

        def task():
            m = {x["name"]: x["value"] for x in b.call("Performance.getMetrics")["metrics"]}
            return m["TaskDuration"]

        b.call("Performance.enable")
        f0, t0, c0, w0 = trace_events(b)[-1]["f"], task(), cpu_seconds(b.proc.pid), time.monotonic()
        time.sleep(10.0)
        f1, t1, c1, w1 = trace_events(b)[-1]["f"], task(), cpu_seconds(b.proc.pid), time.monotonic()
        frames = max(1, f1 - f0)
        # Then each drawn frame timed from the start of its animation frame to its pixels read
        # back (a one-pixel read waits for the software GL to finish it), as the native figure
        # times the drawing until the rasterizer is done.
        b.js(FRAME_HOOK)
        time.sleep(10.0)
        ms = sorted(b.js("window.__frameMs"))
    cpu = 1000 * (c1 - c0) / frames
    print("race frames                 %9.1f per second of real time (the game's target: 30)" % (frames / (w1 - w0)))
    print("race CPU, every process     %9.2f ms per game frame (Chromium's renderer, GPU process, browser)" % cpu)
    print("race main-thread time       %9.2f ms per game frame (Chromium TaskDuration)" % (1000 * (t1 - t0) / frames))
    median = ms[len(ms) // 2]
    print("race frame, start to drawn  %9.2f ms median, p95 %.2f ms (%d frames: logic, drawing, software GL done)"
          % (median, ms[len(ms) * 95 // 100], len(ms)))
    return cpu, median


FRAME_HOOK = r"""(() => {
  const M = Module, gl = M.ctx, px = new Uint8Array(4), ms = window.__frameMs = [];
  let t0 = 0, drew = false;
  const clear = gl.clear.bind(gl);
  gl.clear = (mask) => { drew = true; clear(mask); };
  M.preMainLoop = () => { t0 = performance.now(); drew = false; };
  M.postMainLoop = () => {
    if (!drew) return;  // an animation frame without a game frame (30 of 60 a second)
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    ms.push(performance.now() - t0);
  };
  return 1; })()"""


def native_frame(native):
    exe = os.path.join(native, "bench_render")
    if not os.path.isfile(exe):
        print("native frame: no %s" % exe)
        return None
    out = subprocess.run([exe, "--render-child", "race-night", str(W), str(H)], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=300).stdout.decode()
    line = next(x for x in out.splitlines() if x.startswith("render "))
    f = [float(x) for x in line.split()[1:]]
    print("native race frame %dx%d   %9.2f ms CPU per frame, every thread; drawing median %.2f ms, p95 %.2f ms;"
          " logic median %.0f us" % (W, H, f[3], f[0], f[1], f[5]))
    return f[3], f[0] + f[5] / 1000


def build_measuring(web):
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    subprocess.run(["cmake", "--build", web, "-j8", "--target", "nitro-lanes-allocs", "race-allocs-node"],
                   check=True, env=env, stdout=subprocess.DEVNULL)


def node_allocs(web):
    out = subprocess.run(["node", "--no-experimental-fetch", os.path.join(web, "node", "race-allocs.js")],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600).stdout.decode()
    r = json.loads(out.strip().splitlines()[-1])
    print("wasm heap, Node race        %9d allocations in %d steady race frames (%.4f per frame), in %d frames: %s"
          % (r["allocs"], r["frames"], r["allocs_per_frame"], r["frames_allocating"], r["allocating"]))


PAGE_HOOK = r"""(() => {
  const M = Module, count = () => M._nitro_alloc_count();
  const a = window.__allocs = { iterations: 0, between: 0, allocating: [], stacks: [] };
  let last = count(), pre = 0;
  M.preMainLoop = () => { const n = count(); a.between += n - last; pre = n; };
  M.postMainLoop = () => {
    const n = count(), d = n - pre;
    a.iterations++; last = n;
    if (d) a.allocating.push([M._nitro_frame(), d]);
  };
  Error.stackTraceLimit = 40;
  M.onAlloc = () => {
    if (a.stacks.length >= 4000) return;
    const s = new Error().stack.split('\n').slice(4, 40).map((l) => l.trim().replace(/^at /, '').replace(/ \(.*$/, ''))
      .join(' < ');
    a.stacks.push([M._nitro_frame(), s]);
  };
  M._nitro_alloc_tell(1);
  return M._nitro_frame(); })()"""

# Code that runs only in the browser: emscripten's JS library calling the module's malloc, SDL's
# web video driver, the page's steering and orientation input.
WEB_ONLY = re.compile(r"Emscripten_|_emscripten_(?!asm_const)|stringToNewUTF8|allocateUTF8|onOrientation|"
                      r"nitro_web_|BrowserLoop|\b_gl[A-Z]|\b_SDL_|\bBrowser\.(?!mainLoop)")
STEADY_AFTER = 300  # frames of a race before it counts as steady (10 s: the first cars, pads, glyphs)


def steady_frames(ev, first, last):
    """The frames between first and last in which a race had been running for STEADY_AFTER frames:
    from 10 s after the race state began to its end (a game over, a restart)."""
    spans, run_from, state = [], None, None
    for e in ev:
        if e["ev"] != "state":
            continue
        if e["to"] == 1 and state != 1:
            run_from = e["f"]
        elif e["to"] != 1 and state == 1 and run_from is not None:
            spans.append((run_from + STEADY_AFTER, e["f"] - 1))
            run_from = None
        state = e["to"]
    if state == 1 and run_from is not None:
        spans.append((run_from + STEADY_AFTER, last))
    return [(max(a, first), min(b, last)) for a, b in spans if min(b, last) >= max(a, first)]


def page_allocs(web, warm, seconds):
    server = serve.start(os.path.join(web, "allocs"))
    base = "http://127.0.0.1:%d/" % server.server_port
    try:
        with cdp.Browser(W, H) as b:
            b.goto(base + "?scene=Game&autopilot&trace&seed=5")
            b.wait_for("typeof Module !== 'undefined' && Module.calledRun === true", 90, "the game")
            wait_race(b, warm)
            f0 = b.js(PAGE_HOOK) + 1
            time.sleep(seconds)
            a = b.js("window.__allocs")
            f1 = b.js("Module._nitro_frame()")
            ev = trace_events(b)
    finally:
        server.shutdown()
    spans = steady_frames(ev, f0, f1)
    inside = lambda f: any(lo <= f <= hi for lo, hi in spans)  # noqa: E731
    steady = sum(hi - lo + 1 for lo, hi in spans)
    hits = [(f, n) for f, n in a["allocating"] if inside(f)]
    total = sum(n for _, n in a["allocating"])
    overs = sum(1 for e in ev if f0 <= e["f"] <= f1 and e["ev"] == "state" and e["to"] == 2)
    print("wasm heap, page race        %9d allocations in %d steady race frames (%.4f per frame), in %d frames: %s"
          % (sum(n for _, n in hits), steady, sum(n for _, n in hits) / max(1, steady), len(hits), hits[:20]))
    print("    the whole window: %d game frames (%d to %d, %d animation frames), %d allocations, %d between animation"
          " frames; game overs in it: %d; steady spans %s" % (f1 - f0 + 1, f0, f1, a["iterations"], total,
                                                            a["between"], overs, spans))
    counts, web_only = {}, 0
    for f, s in a["stacks"]:
        if inside(f):
            short = " < ".join(s.split(" < ")[:10])
            counts[short] = counts.get(short, 0) + 1
            web_only += 1 if WEB_ONLY.search(s) else 0
    print("    of them made by web-only code (the browser's glue, SDL's web driver, the page's input): %d" % web_only)
    for s, n in sorted(counts.items(), key=lambda kv: -kv[1])[:12]:
        print("    %5d  %s" % (n, s[:300]))


def main():
    args = sys.argv[1:]
    native, allocs = os.path.join(ROOT, "build-bench"), False
    if "--native" in args:
        i = args.index("--native")
        native = args[i + 1]
        del args[i:i + 2]
    if "--allocs" in args:
        args.remove("--allocs")
        allocs = True
    web = os.path.abspath(args[0] if args else os.path.join(ROOT, "build-web"))
    print("load average %s" % open("/proc/loadavg").read().split()[0])
    server = serve.start(web)
    base = "http://127.0.0.1:%d/" % server.server_port
    try:
        downloads(base)  # also fills the server's cache of compressed files
        drawn, shown = first_frames(base)
        start = native_startup(native)
        if start:
            print("first frame / native start  %9.2f drawn, %.2f shown (budget 3)" % (drawn / start, shown / start))
        cpu, frame = race_frames(base)
        nat = native_frame(native)
        if nat:
            print("race frame / native         %9.2f start to drawn against the native logic + drawing; "
                  "%.2f CPU of every process against every thread (budget 2)" % (frame / nat[1], cpu / nat[0]))
    finally:
        server.shutdown()
    if allocs:
        build_measuring(web)
        node_allocs(web)
        page_allocs(web, 60.0, 60.0)
    print("load average %s" % open("/proc/loadavg").read().split()[0])


if __name__ == "__main__":
    main()
