"""The clipboard under Xvfb, read back with xclip: tategaki in a window puts
the demo's first message (as worked out from its script) on the clipboard
when the first wait begins, and the windowless way tategaki-replay keeps
it holds a text as well. Run on a display of its own (on_own_display.sh).

usage: clipboard_test.py TATEGAKI CLIPBOARD_PROBE GAME DEMO_SOURCES
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from demo_messages import expected_messages  # noqa: E402

tategaki, probe, game, source = sys.argv[1:5]
if shutil.which("xclip") is None:
    print("no xclip: skipped")
    sys.exit(77)


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
    return out.stdout.decode("utf-8", errors="replace") if out.returncode == 0 else None


def wait_for_clipboard(want, seconds):
    deadline = time.monotonic() + seconds
    got = None
    while time.monotonic() < deadline:
        got = clipboard()
        if got == want:
            return got
        time.sleep(0.1)
    return got


failures = 0
want = expected_messages(source)[0][0]
with tempfile.TemporaryDirectory() as scratch:
    env = {**os.environ, "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
           "XDG_DATA_HOME": os.path.join(scratch, "data"), "SDL_AUDIODRIVER": "dummy"}
    game_run = subprocess.Popen([tategaki, "--text-clipboard", "--text-stdout", "--save-dir", scratch, game],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        first = game_run.stdout.readline().decode("utf-8").rstrip("\n")
        got = wait_for_clipboard(want, 10)
        if first != want or got != want:
            failures += 1
            print(f"FAIL tategaki: stdout {first!r}, clipboard {got!r}, want {want!r}", file=sys.stderr)
    finally:
        game_run.terminate()
        game_run.wait(timeout=30)

    text = "『次の列車は、まもなく到着します』"
    # Held long enough for xclip to be answered on a loaded machine (the
    # sanitizers' build beside other tests), and ended once it has been.
    held = subprocess.Popen([probe, text, "15000"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    held.stdout.readline()
    got = wait_for_clipboard(text, 12)
    held.terminate()
    held.wait(timeout=30)
    if got != text:
        failures += 1
        print(f"FAIL own thread: clipboard {got!r}, want {text!r}; {held.stderr.read().decode()}", file=sys.stderr)
sys.exit(1 if failures else 0)
