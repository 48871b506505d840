"""A small driver for headless Chromium over the DevTools protocol, through the pipe Chromium
offers (--remote-debugging-pipe), so no debugging port is opened. Used by the browser tests
(tests/web) and by bench/web_figures.py.

    with Browser(width=412, height=915) as b:
        b.goto("http://127.0.0.1:8080/")
        b.wait_for("document.readyState === 'complete'")
        png = b.screenshot()
"""
import base64
import fcntl
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(RuntimeError):
    pass


class Browser:
    def __init__(self, width=412, height=915, scale=1.0, chromium=None, profile=None, mobile=True, flags=()):
        self.width, self.height = width, height
        exe = chromium or find_chromium()
        if not exe:
            raise BrowserError("no chromium installed")
        self._own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="nitro-chromium-")
        # Our ends: we write commands into to_r, read answers from from_w. Chromium expects
        # them on its descriptors 3 (commands in) and 4 (answers out).
        to_r, self._to_w = os.pipe()
        self._from_r, from_w = os.pipe()
        hi_in = fcntl.fcntl(to_r, fcntl.F_DUPFD, 10)
        hi_out = fcntl.fcntl(from_w, fcntl.F_DUPFD, 10)
        os.close(to_r)
        os.close(from_w)

        def child():
            os.dup2(hi_in, 3)
            os.dup2(hi_out, 4)

        args = [exe, "--headless=new", "--use-gl=swiftshader", "--enable-unsafe-swiftshader",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--no-default-browser-check", "--disable-default-apps",
                "--disable-extensions", "--mute-audio", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
                "--window-size=%d,%d" % (width, height)] + list(flags) + ["about:blank"]
        if not any(f.startswith("--autoplay-policy=") for f in flags):
            args.insert(-1, "--autoplay-policy=no-user-gesture-required")
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.proc = subprocess.Popen(args, preexec_fn=child, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(hi_in)
        os.close(hi_out)
        self._next = 0
        self._answers = {}
        self._cond = threading.Condition()
        self.events = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None
        self.scale, self.mobile = scale, mobile
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.target = page["targetId"]
        self.session = self._attach(self.target)

    def _attach(self, target):
        sid = self.call("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        for method, params in (("Page.enable", {}), ("Runtime.enable", {}),
                               ("Emulation.setDeviceMetricsOverride",
                                {"width": self.width, "height": self.height, "deviceScaleFactor": self.scale,
                                 "mobile": self.mobile}),
                               ("Emulation.setTouchEmulationEnabled", {"enabled": self.mobile, "maxTouchPoints": 5})):
            self.call(method, params, session=sid)
        return sid

    def new_tab(self, url):
        """Opens a second tab of the same browser (same profile and storage) in front; returns a
        Browser-like handle whose calls go to that tab."""
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        tab = _Tab(self, target, self._attach(target))
        tab.goto(url)
        return tab

    # ---- the protocol -------------------------------------------------------------------------
    def _read(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self._from_r, 1 << 20)
            except OSError:
                chunk = b""
            if not chunk:
                with self._cond:
                    self._answers["closed"] = True
                    self._cond.notify_all()
                return
            buf += chunk
            while b"\0" in buf:
                msg, buf = buf.split(b"\0", 1)
                m = json.loads(msg)
                if "id" in m:
                    with self._cond:
                        self._answers[m["id"]] = m
                        self._cond.notify_all()
                else:
                    self.events.put(m)

    def call(self, method, params=None, session=True, timeout=30):
        with self._cond:
            self._next += 1
            mid = self._next
        msg = {"id": mid, "method": method, "params": params or {}}
        if isinstance(session, str):
            msg["sessionId"] = session
        elif session and self.session:
            msg["sessionId"] = self.session
        os.write(self._to_w, json.dumps(msg).encode() + b"\0")
        end = time.monotonic() + timeout
        with self._cond:
            while mid not in self._answers:
                if self._answers.get("closed"):
                    raise BrowserError("chromium closed while waiting for " + method)
                left = end - time.monotonic()
                if left <= 0:
                    raise BrowserError("no answer to %s in %d s" % (method, timeout))
                self._cond.wait(left)
            m = self._answers.pop(mid)
        if "error" in m:
            raise BrowserError("%s: %s" % (method, m["error"].get("message")))
        return m.get("result", {})

    # ---- what the tests use -------------------------------------------------------------------
    def goto(self, url):
        self.call("Page.navigate", {"url": url})

    def reload(self):
        self.call("Page.reload", {"ignoreCache": True})

    def js(self, expression, timeout=30):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                           "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in r:
            raise BrowserError("page script failed: %s" % r["exceptionDetails"].get("text"))
        return r.get("result", {}).get("value")

    def wait_for(self, expression, timeout=60, what=None):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                if self.js(expression):
                    return True
            except BrowserError:
                pass
            time.sleep(0.1)
        raise BrowserError("timed out after %d s waiting for %s" % (timeout, what or expression))

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"}, timeout=60)["data"])

    def touch(self, x, y, hold=0.0):
        """A finger down at CSS pixel (x, y), held for `hold` seconds, then lifted."""
        self.touch_down(x, y)
        if hold:
            time.sleep(hold)
        self.touch_up()

    def touch_down(self, x, y):
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})

    def touch_up(self):
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def key(self, key, down):
        """A key pressed or let go (the arrow keys, "Enter", a letter)."""
        codes = {"ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40, "Enter": 13, " ": 32}
        code = codes.get(key, ord(key.upper()) if len(key) == 1 else 0)
        self.call("Input.dispatchKeyEvent", {"type": "keyDown" if down else "keyUp", "key": key,
                                             "code": key if key.startswith("Arrow") else "Key" + key.upper(),
                                             "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code})

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def orientation(self, alpha, beta, gamma):
        self.call("DeviceOrientation.setDeviceOrientationOverride",
                  {"alpha": alpha, "beta": beta, "gamma": gamma})

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except BrowserError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self._to_w, self._from_r):
            try:
                os.close(fd)
            except OSError:
                pass
        if self._own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _Tab(Browser):
    """Another tab of a running Browser: the same methods, sent to that tab's session."""

    def __init__(self, browser, target, session):  # noqa: super().__init__ starts no second browser
        self.__dict__.update({k: v for k, v in browser.__dict__.items()})
        self.browser, self.target, self.session = browser, target, session

    def call(self, method, params=None, session=True, timeout=30):
        return self.browser.call(method, params, self.session if session is True else session, timeout)

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target}, session=False)
