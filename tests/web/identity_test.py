#!/usr/bin/env python3
"""The Node build of the game (build-web/node/nitro-lanes.js) and the desktop build give the same
game, frame for frame: for several seeds and every car, a scripted race writes the same trace
events in both, byte for byte. Log lines may differ (they name the platform's devices), so they
are left out; every other event is compared.

    identity_test.py NATIVE_BINARY NODE_SCRIPT
Exits 77 (skipped) when node or the Node build is not there.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

SEEDS = [3, 11, 29, 101, 2024]
CARS = [0, 1, 2, 3]
FRAMES = 1350  # 45 s: the countdown, then a race long enough for traffic, police and items

# Steering both ways, nitro held and let go, a tap to start: the input paths of a race.
SCRIPT = """# scripted race for the cross-build comparison
30 tap 0.5 0.5
120 tilt -0.35
200 tilt 0.4
260 nitro down
330 tilt 0
420 nitro up
480 tilt -0.5
560 tilt 0.25
640 nitro down
700 tilt 0.5
760 nitro up
820 tilt -0.2
900 tilt 0
1000 nitro down
1100 tilt -0.45
1180 nitro up
1260 tilt 0.3
"""


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(77)


def data_dir(root, car):
    """A data folder whose saved settings own every car and select this one."""
    d = os.path.join(root, "data-%d" % car)
    os.makedirs(d)
    db = sqlite3.connect(os.path.join(d, "settings.db"))
    db.executescript("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                     "PRAGMA user_version = 1;")
    db.executemany("INSERT INTO settings VALUES(?, ?)", [(".unlockCar", 15), (".selectCar", car), ("FstOp", 1)])
    db.commit()
    db.close()
    return d


def events(path):
    with open(path, "rb") as f:
        return [line for line in f.read().split(b"\n") if line and b'"ev":"log"' not in line]


def run(cmd, env):
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if r.returncode != 0:
        sys.stdout.write(r.stderr.decode(errors="replace")[-2000:])
        raise SystemExit("%s exited with %d" % (cmd[0], r.returncode))
    return r.stdout


def main():
    native, node_js = sys.argv[1], sys.argv[2]
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        skip("node is not installed")
    if not os.path.isfile(node_js):
        skip("there is no Node build at %s (scripts/build-web makes it)" % node_js)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null")
    failures = 0
    root = tempfile.mkdtemp(prefix="nitro-identity-")
    try:
        script = os.path.join(root, "race.txt")
        with open(script, "w") as f:
            f.write(SCRIPT)
        for car in CARS:
            for seed in SEEDS:
                traces, summaries = {}, {}
                for name in ("native", "node"):
                    d = data_dir(os.path.join(root, "%s-%d-%d" % (name, car, seed)), car)
                    trace = os.path.join(root, "%s-%d-%d.jsonl" % (name, car, seed))
                    args = ["--headless", "--scene", "Game", "--seed", str(seed), "--script", script,
                            "--frames", str(FRAMES), "--data-dir", d, "--trace", trace, "--summary"]
                    cmd = [native] + args if name == "native" else [node, "--no-experimental-fetch", node_js] + args
                    summaries[name] = run(cmd, env).strip().split(b"\n")[-1]
                    traces[name] = events(trace)
                a, b = traces["native"], traces["node"]
                races = sum(1 for line in a if b'"ev":"race"' in line)
                if races < 10:
                    print("car %d seed %d: only %d race lines in the native trace; the race did not run" % (car, seed, races))
                    failures += 1
                    continue
                if a != b or summaries["native"] != summaries["node"]:
                    failures += 1
                    first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
                    print("car %d seed %d: the builds part at event %d of %d/%d" % (car, seed, first, len(a), len(b)))
                    print("  native: %s" % (a[first].decode() if first < len(a) else "(end)"))
                    print("  node:   %s" % (b[first].decode() if first < len(b) else "(end)"))
                    print("  summaries: %s / %s" % (summaries["native"].decode(), summaries["node"].decode()))
                else:
                    print("car %d seed %d: %d events the same, summary %s" % (car, seed, len(a), summaries["node"].decode()))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        raise SystemExit("%d of %d runs differ between the builds" % (failures, len(SEEDS) * len(CARS)))


if __name__ == "__main__":
    main()
