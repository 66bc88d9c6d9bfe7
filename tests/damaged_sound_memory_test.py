#!/usr/bin/env python3
"""A damaged Ogg named again and again, with the look-ahead on: libvorbisfile
keeps memory from every failed open, so the file must be tried once, not at
every plan the look-ahead makes. The peak memory of a replay over 300 such
commands and over 3000 must be the same within a few megabytes (it grew by
about 16 KB a command when each plan opened the file again).

usage: damaged_sound_memory_test.py TATEGAKI_REPLAY DEMO_GAME SOURCE_DIR
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile


def peak_rss_mb(replay, demo, damaged, repeats, work):
    game = os.path.join(work, f"game{repeats}")
    shutil.copytree(demo, game)
    script = "[sedamage.wa3]あ▲\r\n" * repeats
    with open(os.path.join(game, "data", "000_0001.txt"), "wb") as f:
        f.write(script.encode("cp932"))
    shutil.copy(damaged, os.path.join(game, "data", "sedamage.wav"))
    trace = os.path.join(work, f"trace{repeats}.txt")
    with open(trace, "w") as f:
        # A click for every wait and every page, the page waits included.
        t = 1000
        for _ in range(repeats + repeats // 16 + 4):
            f.write(f"{t} down left\n{t + 20} up left\n")
            t += 300
    # Each run in a child of its own, so that its peak is its own.
    probe = (
        "import resource, subprocess, sys\n"
        "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, r.returncode)\n"
    )
    out = subprocess.run(
        [sys.executable, "-c", probe, replay, game, "--input", trace, "--quiet-ms", "100",
         "--save-dir", os.path.join(work, f"saves{repeats}")],
        check=True, capture_output=True, text=True).stdout.split()
    if out[1] != "0":
        sys.exit(f"the replay of {repeats} commands failed with status {out[1]}")
    return int(out[0]) / 1024


def main():
    replay, demo, source = sys.argv[1:4]
    damaged = os.path.join(source, "fuzz", "corpus", "sound", "ogg_damaged_leaks_in_library")
    with tempfile.TemporaryDirectory() as work:
        few = peak_rss_mb(replay, demo, damaged, 300, work)
        many = peak_rss_mb(replay, demo, damaged, 3000, work)
    print(f"peak memory: {few:.1f} MB over 300 commands, {many:.1f} MB over 3000")
    if many - few > 8:
        sys.exit(f"peak memory grew by {many - few:.1f} MB with the commands")


if __name__ == "__main__":
    main()
