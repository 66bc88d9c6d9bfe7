"""A real browser receives the text stream: headless Chromium loads a small
page that connects to tategaki-replay --text-socket and writes each message
into the page; the DOM, read back with --dump-dom, holds the demo's
messages as worked out from its script sources. Skipped (77) without
Chromium.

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


class Hold(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        game_over.wait(120)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


holder = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hold)
threading.Thread(target=holder.serve_forever, daemon=True).start()
hold_port = holder.server_address[1]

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
    # The page is dumped once loaded (after the replay) and a short budget
    # of virtual time.
    browser = subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
         f"--user-data-dir={os.path.join(scratch, 'profile')}", "--virtual-time-budget=1000",
         "--dump-dom", f"file://{os.path.abspath(page)}#{port},{hold_port}"],
        capture_output=True, timeout=120,
    )
    try:
        game_run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        game_run.kill()
        print("the replay waited for a browser that never came", file=sys.stderr)
        print(browser.stderr.decode(errors="replace")[-2000:], file=sys.stderr)
        sys.exit(1)

dom = browser.stdout.decode("utf-8")
got = [html.unescape(item) for item in re.findall(r"<li>(.*?)</li>", dom, re.S)]
if got != want:
    print("FAIL: the page holds", got, "\nwant", want, file=sys.stderr)
    print(dom[:2000], file=sys.stderr)
    sys.exit(1)
print(f"the browser received the {len(got)} messages the script has, in order")
