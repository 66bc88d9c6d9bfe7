"""The pad's focus frame as a reader meets it in tategaki-replay on the
demo: the pad's Start opens the system menu with the frame around a spot;
a move of the mouse takes the frame away (the pointer is the mouse's
again), the pad's next press brings it back, and a tap takes it away
again.

usage: pad_focus_test.py REPLAY DEMO_GAME
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image

replay, game = sys.argv[1:3]
RING = (255, 214, 64)  # the frame's light rings


def ring_pixels(path):
    with Image.open(path) as picture:
        return sum(1 for pixel in picture.convert("RGB").getdata() if pixel == RING)


# The demo's first ▲ waits from about 4.6 s.
TRACE = """6000 pad start down
6080 pad start up
7500 move 120 300
8500 pad dpdown down
8580 pad dpdown up
10000 touch down 0 0.19 0.07
10080 touch up 0 0.19 0.07
"""
# The tap lands on the menu's title, where it does nothing.
SHOTS = {"opened": 7000, "moved": 8000, "pressed": 9500, "tapped": 10500}

with tempfile.TemporaryDirectory() as work:
    trace = os.path.join(work, "trace.txt")
    with open(trace, "w") as f:
        f.write(TRACE)
    command = [replay, game, "--input", trace, "--quiet-ms", "200", "--save-dir", work]
    for name, ms in SHOTS.items():
        command += ["--shot", f"{ms}:{os.path.join(work, name + '.png')}"]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(f"FAIL: the replay ended with {run.returncode}: {run.stderr}", file=sys.stderr)
        sys.exit(1)
    rings = {name: ring_pixels(os.path.join(work, name + ".png")) for name in SHOTS}

print("pixels of the focus frame's colour:", rings)
failures = []
for shown, gone in (("opened", "moved"), ("pressed", "moved"), ("pressed", "tapped")):
    if rings[shown] - rings[gone] < 100:
        failures.append(f"the frame shown when {shown} is still there when {gone}")
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
