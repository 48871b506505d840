#!/usr/bin/env python3
"""Serves the web build's folder over HTTP: the right types for .wasm and .data, compressed
(gzip) when the browser accepts it, as a web server would send it, and never cached, so a
rebuilt game is what the next reload gets.

    python3 tools/web/serve.py --root build-web [--bind 127.0.0.1] [--port 8080]
"""
import argparse
import gzip
import http.server
import os
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".json": "application/json",
}
COMPRESSED = {".html", ".js", ".wasm", ".data", ".json"}


class Files:
    """The served files, compressed once per change of the file."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.lock = threading.Lock()
        self.cache = {}

    def resolve(self, url_path):
        path = url_path.split("?", 1)[0].split("#", 1)[0]
        if path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if full != self.root and not full.startswith(self.root + os.sep):
            return None  # outside the served folder
        return full if os.path.isfile(full) else None

    def body(self, full, gz):
        st = os.stat(full)
        key = (full, gz)
        with self.lock:
            hit = self.cache.get(key)
            if hit and hit[0] == (st.st_mtime_ns, st.st_size):
                return hit[1]
        with open(full, "rb") as f:
            data = f.read()
        if gz:
            data = gzip.compress(data, compresslevel=6, mtime=0)
        with self.lock:
            self.cache[key] = ((st.st_mtime_ns, st.st_size), data)
        return data


def make_handler(files, quiet):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # The headers and the body go out in two writes: with Nagle's algorithm the second
        # waits for the client's delayed acknowledgement (40 ms for every small file).
        disable_nagle_algorithm = True

        def log_message(self, fmt, *args):
            if not quiet:
                sys.stderr.write("serve-web: %s %s\n" % (self.address_string(), fmt % args))

        def do_HEAD(self):
            self.respond(head=True)

        def do_GET(self):
            self.respond(head=False)

        def respond(self, head):
            full = files.resolve(self.path)
            if not full:
                msg = b"not found\n"
                self.send_response(404)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(msg)))
                self.end_headers()
                if not head:
                    self.wfile.write(msg)
                return
            ext = os.path.splitext(full)[1]
            gz = ext in COMPRESSED and "gzip" in self.headers.get("Accept-Encoding", "")
            data = files.body(full, gz)
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            if gz:
                self.send_header("Content-Encoding", "gzip")
            self.end_headers()
            if not head:
                self.wfile.write(data)

    return Handler


def start(root, bind="127.0.0.1", port=0, quiet=True):
    """Starts a server in a thread; returns it (server.server_port is the port)."""
    server = http.server.ThreadingHTTPServer((bind, port), make_handler(Files(root), quiet))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    p = argparse.ArgumentParser(description="Serves the web build.")
    p.add_argument("--root", default="build-web")
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--port", type=int, default=8080)
    a = p.parse_args()
    server = http.server.ThreadingHTTPServer((a.bind, a.port), make_handler(Files(a.root), False))
    host = "localhost" if a.bind in ("127.0.0.1", "::1") else a.bind
    print("serve-web: Nitro Lanes at http://%s:%d/ (Ctrl+C stops)" % (host, server.server_port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
