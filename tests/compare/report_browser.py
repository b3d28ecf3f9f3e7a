#!/usr/bin/env python3
"""The --report page opened in a real browser (headless Chromium, driven
over its DevTools protocol): a row for each pair that differs or that one
folder lacks, its pictures loaded from their relative links, the swipe
dragged with the pointer, and a hostile file name shown as text with no
script of its own run.

    report_browser.py FADEWELL_COMPARE

Every wait is bounded; a wait that runs out fails the test."""

import base64
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

DEADLINE = 30.0  # seconds for the browser's start and for each wait
HOSTILE = "<img src=x onerror=alert(1)>.png"


def png(width, height, colour):
    """An 8-bit RGB PNG of one colour."""
    row = b"\0" + bytes(colour) * width
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def lay_out(root):
    """Two folders: a pair alike, two that differ (one of them the hostile
    name, in a folder named as a URL would not take it), one of two sizes
    whose canvas is alike, and one picture each folder lacks."""
    files = {
        "one/same.png": png(8, 6, (10, 20, 30)),
        "two/same.png": png(8, 6, (10, 20, 30)),
        "one/sub dir/#?%.png": png(8, 6, (200, 0, 0)),
        "two/sub dir/#?%.png": png(8, 6, (0, 0, 200)),
        "one/" + HOSTILE: png(8, 6, (0, 0, 0)),
        "two/" + HOSTILE: png(8, 6, (255, 255, 255)),
        "one/gone.png": png(8, 6, (1, 2, 3)),
        "one/size.png": png(8, 6, (255, 255, 255)),
        "two/size.png": png(4, 2, (255, 255, 255)),
    }
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


class Browser:
    """Chromium with one page, and a WebSocket to the browser of just what
    the DevTools protocol needs (text frames, no fragments), attached to
    the page."""

    def __init__(self, profile):
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--allow-file-access-from-files", "--remote-debugging-port=0",
             "--user-data-dir=" + profile, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self.attach(profile)
        except BaseException:
            self.close()
            raise

    def attach(self, profile):
        port_file = os.path.join(profile, "DevToolsActivePort")
        end = time.monotonic() + DEADLINE
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > end or self.process.poll() is not None:
                raise SystemExit("the browser did not start")
            time.sleep(0.05)
        time.sleep(0.1)
        port, path = open(port_file).read().split()[:2]
        self.socket = socket.create_connection(("127.0.0.1", int(port)), timeout=DEADLINE)
        self.handshake(int(port), path)
        self.next_id = 0
        self.events = []
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]

    def handshake(self, port, path):
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n" % (path, port, key)).encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += self.socket.recv(1)
        if b" 101 " not in reply.split(b"\r\n")[0]:
            raise SystemExit("the browser refused the connection: %r" % reply)

    def exact(self, n):
        data = b""
        while len(data) < n:
            part = self.socket.recv(n - len(data))
            if not part:
                raise SystemExit("the browser closed the connection")
            data += part
        return data

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        head = b"\x81"
        if len(data) < 126:
            head += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.socket.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive(self):
        first, second = self.exact(2)
        n = second & 0x7F
        if n == 126:
            n = struct.unpack(">H", self.exact(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self.exact(8))[0]
        return json.loads(self.exact(n).decode())

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session is not None:
            message["sessionId"] = self.session
        self.send(json.dumps(message))
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            message = self.receive()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise SystemExit("%s: %s" % (method, message["error"]))
                return message["result"]
            self.events.append(message)
        raise SystemExit("no answer to " + method)

    def value(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise SystemExit("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def until(self, expression, what):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            if self.value(expression):
                return
            time.sleep(0.05)
        raise SystemExit("waited in vain for " + what)

    def close(self):
        # The browser and every process it started: they share its group.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()


def main():
    program = sys.argv[1]
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    root = tempfile.mkdtemp(prefix="fadewell-report-")
    browser = None
    try:
        lay_out(root)
        run = subprocess.run([program, "--check", "--report", "out", "one", "two"], cwd=root,
                             capture_output=True, timeout=DEADLINE,
                             env=dict(os.environ, DISPLAY="", TMPDIR=root))
        expect(run.returncode == 1, "status %d: %r" % (run.returncode, run.stderr))
        written = sorted(os.path.relpath(os.path.join(d, f), os.path.join(root, "out"))
                         for d, _, fs in os.walk(os.path.join(root, "out")) for f in fs)
        expect(written == sorted(["index.html", HOSTILE + ".png", "size.png.png",
                                  "sub dir/#?%.png.png"]),
               "written: %r" % written)

        browser = Browser(os.path.join(root, "profile"))
        browser.call("Page.enable")
        browser.call("Runtime.enable")
        # A dialog opened by any script on the page would show here, and so
        # would a mark the page's own elements cannot set.
        browser.call("Page.addScriptToEvaluateOnNewDocument",
                     source="window.alert = () => { document.documentElement.dataset.ran = 'yes'; };")
        url = "file://" + urllib.parse.quote(os.path.join(root, "out", "index.html"))
        browser.call("Page.navigate", url=url)
        browser.until("document.readyState === 'complete' && "
                      "[...document.images].every(i => i.complete)", "the page and its pictures")

        rows = browser.value("[...document.querySelectorAll('tr.pair th')].map(t => t.textContent)")
        expect(rows == [HOSTILE, "gone.png", "size.png", "sub dir/#?%.png"], "rows: %r" % rows)
        loaded = browser.value("[...document.images].map(i => [i.getAttribute('src'), "
                               "i.naturalWidth, i.naturalHeight])")
        # Per row with both pictures: the swipe's two, both, the marks;
        # the missing one's picture alone.
        expect(len(loaded) == 5 + 1 + 5 + 5, "pictures: %r" % loaded)
        for src, width, height in loaded:
            size = (4, 2) if src.endswith("two/size.png") else (8, 6)
            expect((width, height) == size, "%s not loaded: %dx%d" % (src, width, height))
            expect(not src.startswith("/") and ":" not in src, "not relative: " + src)
        expect(browser.value("document.querySelectorAll('img[src=\"x\"]').length") == 0,
               "the hostile name made an element")
        expect(browser.value("document.body.innerText.includes(%s)" % json.dumps(HOSTILE)),
               "the hostile name is not shown as text")

        # Drag the first swipe from its middle to a quarter of its width.
        box = browser.value("(() => { const r = document.querySelector('.swipe')"
                            ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        x, y, width, height = box
        expect(width > 0 and height > 0, "the swipe has no size: %r" % box)
        middle = y + height / 2
        browser.call("Input.dispatchMouseEvent", type="mousePressed", x=x + width / 2, y=middle,
                     button="left", clickCount=1)
        for step in range(1, 5):
            browser.call("Input.dispatchMouseEvent", type="mouseMoved",
                         x=x + width / 2 - step * width / 16, y=middle, button="left")
        browser.call("Input.dispatchMouseEvent", type="mouseReleased", x=x + width / 4, y=middle,
                     button="left", clickCount=1)
        at = browser.value("document.querySelector('.swipe').dataset.at")
        over = browser.value("document.querySelector('.swipe .over').clientWidth")
        expect(at == "25", "the swipe is at %r after the drag" % at)
        expect(abs(over - width / 4) <= 1, "the upper picture shows %r of %r" % (over, width))

        expect(browser.value("document.documentElement.dataset.ran") is None, "a script ran")
        # A handler smuggled in by a name would run, or fail to parse.
        for event in ("Page.javascriptDialogOpening", "Runtime.exceptionThrown"):
            seen = [e["params"] for e in browser.events if e.get("method") == event]
            expect(not seen, "%s: %r" % (event, seen))
    finally:
        if browser is not None:
            browser.close()
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
