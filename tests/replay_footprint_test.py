"""tategaki-replay --memory on the demo: the inventory at the first wait
for the reader names every part, its parts account for most of the heap
and never for more than it, no part is there before it is needed (the
blur's scratch before any screen has been opened), and the engine's heap
stays within the demo's budget. --profile: the start-up, step by step in
the order they run, adds up to its whole; the slowest frames come slowest
first, the first of them the slowest of all.

usage: replay_footprint_test.py REPLAY DEMO_GAME TRACE
"""

import re
import subprocess
import sys
import tempfile

replay, game, trace = sys.argv[1:4]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


with tempfile.TemporaryDirectory() as saves:
    out = subprocess.run([replay, game, "--input", trace, "--memory", "--profile", "--save-dir", saves],
                         capture_output=True, text=True, timeout=300)
print(out.stdout)
check(out.returncode == 0, f"status {out.returncode}: {out.stderr}")
parts = {m.group(1).strip(): float(m.group(2))
         for m in re.finditer(r"^(\S.*?)\s+([0-9.]+) MiB", out.stdout, re.M)}
names = ["screens and layers", "pictures", "picture cache", "glyphs", "sound samples", "draw scratch",
         "accounted", "heap in use", "font files (mapped)", "resident"]
for name in names:
    check(name in parts, f"no line for {name}")
if not failures:
    summed = sum(parts[name] for name in names[:6])
    check(abs(summed - parts["accounted"]) <= 0.35, f"the parts sum to {summed}, not {parts['accounted']}")
    check(parts["accounted"] <= parts["heap in use"], "more accounted than the heap holds")
    check(parts["accounted"] >= 0.75 * parts["heap in use"], "the parts explain less than three quarters of the heap")
    check(parts["screens and layers"] > 0 and parts["glyphs"] > 0 and parts["sound samples"] > 0,
          "the demo's first wait shows screens, glyphs and a sound")
    check(parts["draw scratch"] < 6, "the blur's scratch is made before any screen is opened")
    check(parts["heap in use"] <= 40, f"the heap at the demo's first wait is {parts['heap in use']} MiB, over 40")

start = re.search(r"^start-up: (\d+) ms from the process's start to first frame shown\n((?:  .*\n)+)", out.stdout, re.M)
check(start is not None, "no start-up report")
if start:
    steps = re.findall(r"^  (.*?)\s+(\d+) ms$", start.group(2), re.M)
    check([name for name, _ in steps] == ["libraries, start of main", "game found (archives opened, keys)",
                                          "audio output", "fonts", "layers and interface pictures",
                                          "first script", "first frame shown"], f"the steps: {steps}")
    # Each step is rounded on its own.
    check(abs(sum(int(ms) for _, ms in steps) - int(start.group(1))) <= len(steps), "the steps do not add up")
slow = [int(us) for us in re.findall(r"^slow frame at \d+ ms \(\d+ ms after the one before\): (\d+) us$", out.stdout,
                                      re.M)]
slowest = re.search(r"^look-ahead \S+  frames (\d+)  p50 \d+ us  p99 \d+ us  max (\d+) us$", out.stdout, re.M)
check(slowest is not None, "no summary of the frames")
if slowest:
    check(len(slow) == min(8, int(slowest.group(1))), f"{len(slow)} slow frame lines")
    check(slow == sorted(slow, reverse=True), f"the slow frames are not slowest first: {slow}")
    check(slow[:1] == [int(slowest.group(2))], f"the first slow frame is not the slowest: {slow[:1]}, {slowest.group(2)}")
sys.exit(1 if failures else 0)
