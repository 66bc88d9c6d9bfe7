"""Headless Chromium driven over its DevTools protocol, for the browser
page's tests and benchmark: a browser with its own profile, one page,
commands awaited by id, and every exception the page throws and every
console error kept; and a quiet local server for the page's folder.
Uses Python's websockets (asyncio API, as Debian 12 and 13 both have it).
"""

import asyncio
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websockets


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    """Serves `directory` on a free port of 127.0.0.1: the server and its origin."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(QuietHandler, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def find_chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


class Browser:
    """A headless Chromium with a fresh profile; `async with` ends it."""

    def __init__(self, chromium, window="1280,800", extra=()):
        self.profile = tempfile.mkdtemp(prefix="tategaki-chromium-")
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-dev-shm-usage", "--autoplay-policy=user-gesture-required",
             f"--window-size={window}", "--remote-debugging-port=0",
             f"--user-data-dir={self.profile}", *extra, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.readline())

    def page_socket_url(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list") as response:
            targets = json.load(response)
        return next(t["webSocketDebuggerUrl"] for t in targets if t["type"] == "page")

    def new_page_socket_url(self):
        """A new tab's, beside the pages already open."""
        opening = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        with urllib.request.urlopen(opening) as response:
            return json.load(response)["webSocketDebuggerUrl"]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    async def __aenter__(self):
        return self

    async def __aexit__(self, *exc):
        self.close()


class Page:
    """The browser's page: send() awaits a command's result; `errors` holds
    what the page threw and what it logged as an error; `dialogs` the
    messages of the page's alerts and confirms, answered with
    `dialog_answer` (accept or not) when it is set."""

    def __init__(self, socket):
        self.socket = socket
        self.next_id = 0
        self.waiting = {}
        self.errors = []
        self.console = []
        self.dialogs = []
        self.dialog_answer = None
        self.reader = asyncio.ensure_future(self._read())

    @classmethod
    async def open(cls, browser, new_tab=False):
        url = browser.new_page_socket_url() if new_tab else browser.page_socket_url()
        socket = await websockets.connect(url, max_size=None, ping_interval=None)
        page = cls(socket)
        await page.send("Runtime.enable")
        await page.send("Page.enable")
        return page

    async def _read(self):
        async for text in self.socket:
            message = json.loads(text)
            if "id" in message:
                future = self.waiting.pop(message["id"], None)
                if future is not None and not future.done():
                    future.set_result(message)
            elif message.get("method") == "Page.javascriptDialogOpening":
                self.dialogs.append(message["params"]["message"])
                if self.dialog_answer is not None:
                    asyncio.ensure_future(self.send("Page.handleJavaScriptDialog", {"accept": self.dialog_answer}))
            elif message.get("method") == "Runtime.exceptionThrown":
                details = message["params"]["exceptionDetails"]
                self.errors.append(details.get("exception", {}).get("description") or details.get("text"))
            elif message.get("method") == "Runtime.consoleAPICalled":
                params = message["params"]
                line = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
                self.console.append(line)
                if params["type"] == "error":
                    self.errors.append("console: " + line)

    async def send(self, method, params=None, timeout=60):
        self.next_id += 1
        future = asyncio.get_running_loop().create_future()
        self.waiting[self.next_id] = future
        await self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params or {}}))
        message = await asyncio.wait_for(future, timeout)
        if "error" in message:
            raise RuntimeError(f"{method}: {message['error']}")
        return message["result"]

    async def evaluate(self, expression):
        result = await self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                      "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    async def wait_for(self, expression, timeout, step=0.1):
        """Polls until `expression` is truthy; its value, or None at the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = await self.evaluate(expression)
            if value:
                return value
            await asyncio.sleep(step)
        return None

    async def close(self):
        self.reader.cancel()
        await self.socket.close()


async def set_input_files(page, selector, paths):
    """Gives the page's file input `selector` these files (or, for a folder
    input, one folder), as a reader choosing them does: it fires change."""
    await page.send("DOM.enable")
    root = (await page.send("DOM.getDocument"))["root"]["nodeId"]
    node = (await page.send("DOM.querySelector", {"nodeId": root, "selector": selector}))["nodeId"]
    await page.send("DOM.setFileInputFiles", {"nodeId": node, "files": list(paths)})


async def press(page, x, y, button="left"):
    """A press and release of `button` at (x, y), with no move before it
    (the page must not rely on one)."""
    for kind in ("mousePressed", "mouseReleased"):
        await page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button, "clickCount": 1})
