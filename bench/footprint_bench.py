"""tategaki beside another runtime on the same small game, as a reader meets
them on a desktop without a GPU: an 800x600 game of two pictures, the first
shown at once, a line of text and a wait for a click, then the second
picture at once. For each runtime, in turn, RUNS times (footprint_probe):

- start: from exec to the first picture on the screen;
- resident: the resident memory at the first wait for a click;
- cpu: its share of one core over five seconds at that wait;
- response: from the click to the second picture on the screen; for
  tategaki also the part that is the original's own timing (the wait
  passes a set time after the release), from its --profile line, and what
  is left beyond it.

The other runtime is ONScripter from Debian (apt-get install onscripter),
skipped when absent. Run on a display of its own, as the desktop tests are:

  sh tests/on_own_display.sh 1280x800x24 /usr/bin/python3 bench/footprint_bench.py

usage: footprint_bench.py [RUNS] [BUILD_DIR]   (defaults: 5, build/release)
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from PIL import Image

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
BUILD = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/release")
FIRST, SECOND = 0xC04020, 0x2040C0
PROBE = (400, 300)  # away from either runtime's text
FONT = "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"
ONSCRIPTER = shutil.which("onscripter") or shutil.which("onscripter", path="/usr/games")
# tategaki's window title is the engine's own.
TATEGAKI_TITLE = "かざぐるま　体験版"


def picture(path, colour):
    Image.new("RGB", (800, 600), ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)).save(path, quality=95)


def tategaki_game(root):
    data = os.path.join(root, "data")
    os.makedirs(data)
    picture(os.path.join(data, "picture1.jpg"), FIRST)
    picture(os.path.join(data, "picture2.jpg"), SECOND)
    # A command names its file in eight characters; jp2 shows it at once.
    with open(os.path.join(data, "000_0001.txt"), "wb") as f:
        f.write("[picture1.jp2]　一枚目の絵。▲[picture2.jp2]　二枚目の絵。△".encode("cp932"))
    return root


def onscripter_game(root):
    os.makedirs(root)
    picture(os.path.join(root, "picture1.jpg"), FIRST)
    picture(os.path.join(root, "picture2.jpg"), SECOND)
    os.symlink(FONT, os.path.join(root, "default.ttf"))
    script = "\n".join([
        ";mode800",
        "*define",
        'caption "footprint"',
        "game",
        "*start",
        'bg "picture1.jpg",1',
        "一枚目の絵。@",
        'bg "picture2.jpg",1',
        "二枚目の絵。\\",
        "end",
        "",
    ])
    with open(os.path.join(root, "0.txt"), "wb") as f:
        f.write(script.encode("cp932"))
    return root


def probe(title, command, cwd, env, stderr_path):
    out = subprocess.run([os.path.join(BUILD, "bench", "footprint_probe"), "--title", title,
                          "--probe", f"{PROBE[0]},{PROBE[1]}", "--first", f"{FIRST:06X}", "--second", f"{SECOND:06X}",
                          "--stderr", stderr_path, "--"] + command,
                         cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise SystemExit(f"{command[0]}: {out.stderr.strip()}")
    fields = out.stdout.split()
    return {fields[i]: float(fields[i + 1]) for i in range(0, len(fields), 2)}


def main():
    scratch = tempfile.mkdtemp(prefix="footprint-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"), HOME=scratch,
               SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    tategaki = os.path.abspath(os.path.join(BUILD, "apps", "tategaki"))
    game = tategaki_game(os.path.join(scratch, "tategaki-game"))
    runtimes = [("tategaki", TATEGAKI_TITLE, [tategaki, "--profile", "--window-scale", "1", "--save-dir",
                                             os.path.join(scratch, "saves"), game], scratch)]
    if ONSCRIPTER:
        ons = onscripter_game(os.path.join(scratch, "ons-game"))
        runtimes.append(("ONScripter", "footprint", [ONSCRIPTER, "--window", "-r", ons], ons))
    else:
        print("ONScripter is not installed (apt-get install onscripter): tategaki alone")
    results = {name: [] for name, *_ in runtimes}
    parts = []  # tategaki's own account of each response, from --profile
    for run in range(RUNS):
        for name, title, command, cwd in runtimes:
            stderr_path = os.path.join(scratch, "stderr.txt")
            results[name].append(probe(title, command, cwd, env, stderr_path))
            if name == "tategaki":
                said = open(stderr_path, encoding="utf-8", errors="replace").read()
                line = re.search(r"^response: ([0-9.]+) ms .* the wait passed after ([0-9.]+), "
                                 r"the frame made ([0-9.]+) later, shown ([0-9.]+) after that", said, re.M)
                if line:
                    parts.append([float(v) for v in line.groups()])
    print(f"median of {RUNS} runs, side by side (Xvfb, no GPU)")
    print(f"{'':28}" + "".join(f"{name:>14}" for name in results))
    rows = [("start to first picture, ms", "start_ms", 1), ("resident at the wait, MB", "resident_kib", 1 / 1024),
            ("CPU at the wait, %", "cpu_percent", 1), ("click to next picture, ms", "response_ms", 1)]
    for label, key, scale in rows:
        print(f"{label:28}" + "".join(f"{statistics.median(r[key] for r in results[name]) * scale:14.1f}"
                                      for name in results))
    if parts:
        response = statistics.median(r["response_ms"] for r in results["tategaki"])
        inside, wait, made, shown = (statistics.median(p[i] for p in parts) for i in range(4))
        print(f"tategaki's click to next picture, {response:.1f} ms: {response - inside:.1f} from the click to the "
              f"window's release event and from the display to the probe; the original's wait {wait:.1f} (the "
              f"click held {20} ms, then 50); the command's frames {made:.1f} (the picture presented a frame "
              f"after the frame before it, as the original presents at the display's rate); shown {shown:.1f} after")
    shutil.rmtree(scratch, ignore_errors=True)


main()
