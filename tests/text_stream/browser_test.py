"""A real browser receives the text stream: headless Chromium loads a small
page, served from this computer with 6 KB of cookies as a reader's other
local web tools leave them, that connects to tategaki-replay --text-socket
and writes each message into the page; the DOM, read back with --dump-dom,
holds the demo's messages as worked out from its script sources and the
close code of the game's end (1001, going away). The same page served from
an address that is not this computer's by name is refused, and the replay
says so on stderr; so is the page in a sandboxed frame of that site, which
the browser sends as the origin "null". Skipped (77) without Chromium.

usage: browser_test.py REPLAY GAME DEMO_SOURCES PAGE
"""

import html
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(__file__))
from demo_messages import click_trace, expected_messages  # noqa: E402

replay, game, source, page = sys.argv[1:5]
chromium = shutil.which("chromium") or shutil.which("chromium-browser")
if chromium is None:
    print("no chromium: skipped")
    sys.exit(77)

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]

# The page's load waits for a picture from here, which comes once the
# replay has ended: the DOM is dumped with every message in it.
game_over = threading.Event()


with open(page, "rb") as f:
    page_bytes = f.read()


class Hold(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/page.html"):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            for n in range(3):
                self.send_header("Set-Cookie", f"tool{n}={'c' * 2000}; Path=/")
            self.end_headers()
            self.wfile.write(page_bytes)
            return
        if self.path.startswith("/framed.html"):
            # Any site may frame a page it writes itself in a sandbox: the
            # frame then has no origin of its own.
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.end_headers()
            port = self.path.partition("?")[2]
            self.wfile.write(f'<iframe sandbox="allow-scripts" src="/page.html#{port}"></iframe>'.encode())
            return
        if self.path != "/hold":
            self.send_error(404)  # the favicon, say: never held
            return
        game_over.wait(120)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


holder = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hold)
threading.Thread(target=holder.serve_forever, daemon=True).start()
hold_port = holder.server_address[1]
# The whole of 127/8 is this computer, but a page's origin names it as the
# browser was told: 127.0.0.2 stands for any other site.
foreign = http.server.ThreadingHTTPServer(("127.0.0.2", 0), Hold)
threading.Thread(target=foreign.serve_forever, daemon=True).start()
foreign_origin = f"http://127.0.0.2:{foreign.server_address[1]}"


def chromium_dump(url, profile):
    return subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
         f"--user-data-dir={profile}", "--virtual-time-budget=1000", "--dump-dom", url],
        capture_output=True, timeout=120,
    )

want = [m[0] for m in expected_messages(source)]
with tempfile.TemporaryDirectory() as scratch:
    trace = os.path.join(scratch, "clicks.txt")
    with open(trace, "w") as f:
        f.write(click_trace())
    game_run = subprocess.Popen(
        [replay, game, "--input", trace, "--quiet-ms", "3000", "--save-dir", scratch, f"--text-socket={port}",
         "--text-wait-clients", "1"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
    )
    def end_hold():
        game_run.wait(timeout=120)
        game_over.set()

    threading.Thread(target=end_hold, daemon=True).start()
    refused = chromium_dump(f"{foreign_origin}/page.html#{port}", os.path.join(scratch, "foreign"))
    chromium_dump(f"{foreign_origin}/framed.html?{port}", os.path.join(scratch, "framed"))
    # The page is dumped once loaded (after the replay) and a short budget
    # of virtual time.
    browser = chromium_dump(f"http://127.0.0.1:{hold_port}/page.html#{port},{hold_port}",
                            os.path.join(scratch, "profile"))
    try:
        game_run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        game_run.kill()
        print("the replay waited for a browser that never came", file=sys.stderr)
        print(browser.stderr.decode(errors="replace")[-2000:], file=sys.stderr)
        sys.exit(1)

errors = game_run.stderr.read().decode("utf-8", errors="replace")
if f"refused the page {foreign_origin}; to let it read the text, start with --text-origin {foreign_origin}" not in errors:
    print("FAIL: the foreign page was not refused and told:", errors, file=sys.stderr)
    print(refused.stdout.decode("utf-8", errors="replace")[:2000], file=sys.stderr)
    sys.exit(1)
if "refused the page null; to let it read the text, start with --text-origin null" not in errors:
    print("FAIL: the sandboxed frame of a foreign page was not refused and told:", errors, file=sys.stderr)
    sys.exit(1)
if "<li>" in refused.stdout.decode("utf-8", errors="replace"):
    print("FAIL: the foreign page received text", file=sys.stderr)
    sys.exit(1)

dom = browser.stdout.decode("utf-8")
got = [html.unescape(item) for item in re.findall(r"<li>(.*?)</li>", dom, re.S)]
if got != want:
    print("FAIL: the page holds", got, "\nwant", want, file=sys.stderr)
    print(dom[:2000], file=sys.stderr)
    sys.exit(1)
if 'data-state="closed 1001"' not in dom:
    print("FAIL: the page was not closed with 1001 at the game's end:", dom[:300], file=sys.stderr)
    sys.exit(1)
print(f"the browser received the {len(got)} messages the script has, in order, and the game's close")
