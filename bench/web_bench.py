"""The browser page measured side by side with the desktop build, in one
sitting, in headless Chromium on this machine:

- the engine's work per frame over the demo clicks trace (p50, p99, max),
  the page (trace mode, &profile; its look-ahead works in the reader's time
  at each wait) against tategaki-replay --profile with the look-ahead off
  and on (a second thread), medians of RUNS runs each;
- the frame that shows a page of 304 kanji no font cache has seen
  (bench/kanji_game.py), likewise;
- a cold page load (a fresh browser profile) to the page ready for the
  first click, and from that click to the first frame on the canvas;
- what a server transfers, gzip -9: the code, the font, the demo;
- the tab's peak memory (its renderer process's VmHWM) playing the demo.

usage: web_bench.py [WEB_DIR] [BUILD_DIR] [RUNS]
(defaults build/web, build/release, 5)
"""

import asyncio
import glob
import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
from devtools import Browser, Page, find_chromium, press, serve  # noqa: E402

sys.path.insert(0, here)
import kanji_game  # noqa: E402

web_dir = sys.argv[1] if len(sys.argv) > 1 else "build/web"
build = sys.argv[2] if len(sys.argv) > 2 else "build/release"
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
replay = os.path.join(build, "apps", "tategaki-replay")
summary_pattern = re.compile(r"frames (\d+)\s+p50 (\d+) us\s+p99 (\d+) us\s+max (\d+) us")
# The frames a display period after the one before (the others close a wait
# that presented nothing, whose work a desktop spreads over that many).
single_pattern = re.compile(r"of them (\d+) a display period after the one before: p50 (\d+) us\s+p99 (\d+) us\s+max (\d+) us")


def summaries(text):
    """(all frames, the frames a display period apart) as (count, p50, p99, max)."""
    whole = summary_pattern.search(text)
    single = single_pattern.search(text)
    if not whole:
        raise RuntimeError("no profile in:\n" + text[-2000:])
    return (tuple(int(v) for v in whole.groups()),
            tuple(int(v) for v in single.groups()) if single else (0, 0, 0, 0))


def page_copy_with_game(game, scratch):
    """build/web with `game` in place of the demo."""
    copy = os.path.join(scratch, "web")
    shutil.copytree(web_dir, copy, ignore=shutil.ignore_patterns("game"))
    shutil.copytree(game, os.path.join(copy, "game"))
    names = sorted(os.path.relpath(p, os.path.join(copy, "game")) for p in
                   glob.glob(os.path.join(copy, "game", "**"), recursive=True) if os.path.isfile(p))
    with open(os.path.join(copy, "game", "files.json"), "w") as f:
        f.write("[" + ",".join(f'"{n}"' for n in names) + "]")
    return copy


def native_profile(game, trace_text, scratch, look_ahead="off"):
    run_game = os.path.join(scratch, "native-game")
    shutil.rmtree(run_game, ignore_errors=True)
    shutil.copytree(game, run_game)
    trace = os.path.join(scratch, "trace.txt")
    with open(trace, "w") as f:
        f.write(trace_text)
    out = subprocess.run([replay, run_game, "--input", trace, "--profile", "--look-ahead", look_ahead],
                         capture_output=True, text=True, check=True,
                         env=dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "xdg"))).stdout
    return summaries(out)


async def page_profile(browser, origin, trace_text):
    page = await Page.open(browser)
    url = f"{origin}/index.html?" + urllib.parse.urlencode({"trace": trace_text}) + "&profile"
    await page.send("Page.navigate", {"url": url})
    phase = await page.wait_for("window.tategaki && ['done', 'failed'].includes(tategaki.phase) && tategaki.phase", 600)
    report = await page.evaluate("tategaki.report") if phase == "done" else ""
    await page.close()
    return summaries(report or f"(the page: {phase})")


def median_of(results, part):
    return tuple(int(statistics.median(r[part][i] for r in results)) for i in range(4))


def show(name, results):
    for part, what in ((0, "every frame"), (1, "the frames a display period after the one before")):
        native, wasm, native_ahead = (median_of(r, part) for r in results)
        if native[0] == 0:
            continue
        print(f"{name}, {what}: {native[0]} frames")
        print(f"  desktop, no look-ahead  p50 {native[1]} us  p99 {native[2]} us  max {native[3]} us")
        print(f"  desktop, look-ahead     p50 {native_ahead[1]} us  p99 {native_ahead[2]} us  max {native_ahead[3]} us")
        print(f"  page                    p50 {wasm[1]} us  p99 {wasm[2]} us  max {wasm[3]} us")
        print(f"  page / desktop without look-ahead: p50 {wasm[1] / native[1]:.2f}  p99 {wasm[2] / native[2]:.2f}"
              f"  max {wasm[3] / native[3]:.2f}")


def renderer_peak_kib():
    peak = 0
    for status in glob.glob("/proc/[0-9]*/status"):
        try:
            with open(os.path.join(os.path.dirname(status), "cmdline"), "rb") as f:
                if b"--type=renderer" not in f.read():
                    continue
            with open(status) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    return peak


async def cold_start(chromium, origin):
    async with Browser(chromium) as browser:
        page = await Page.open(browser)
        start = time.monotonic()
        await page.send("Page.navigate", {"url": f"{origin}/index.html"})
        await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60, step=0.01)
        ready = time.monotonic() - start
        clicked = await page.evaluate("performance.now()")
        await press(page, 300, 300)
        first = await page.wait_for("tategaki.firstFrameMs", 60, step=0.01)
        await page.close()
        return ready, (first - clicked) / 1000 if first else None


async def play_memory(chromium, origin):
    """A fresh browser plays the demo for 30 s, a click every 2 s: the
    renderer's peak and the engine's WebAssembly memory."""
    async with Browser(chromium) as browser:
        page = await Page.open(browser)
        await page.send("Page.navigate", {"url": f"{origin}/index.html"})
        await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60)
        for _ in range(15):
            await press(page, 300, 300)
            await asyncio.sleep(2)
        heap = await page.evaluate("Module.HEAPU8.length")
        await page.close()
        return renderer_peak_kib(), heap


def gzip_size(paths):
    return sum(len(gzip.compress(open(p, "rb").read(), 9)) for p in paths)


async def main():
    chromium = find_chromium()
    with open(os.path.join(here, "demo_clicks_trace.txt")) as f:
        demo_trace = f.read()
    kanji_trace = "1000 down left\n1080 up left\n"
    with tempfile.TemporaryDirectory() as scratch:
        demo = os.path.join(scratch, "demo")
        shutil.copytree(os.path.join(build, "demo", "game", "data"), os.path.join(demo, "data"))
        kanji = os.path.join(scratch, "kanji")
        kanji_game.make(os.path.join(build, "demo", "game", "data"), kanji)
        demo_server, demo_origin = serve(web_dir)
        kanji_server, kanji_origin = serve(page_copy_with_game(kanji, scratch))
        results = {"demo": ([], [], []), "kanji": ([], [], [])}
        async with Browser(chromium) as browser:
            for _ in range(runs):
                for name, game, origin, trace in (("demo", demo, demo_origin, demo_trace),
                                                   ("kanji", kanji, kanji_origin, kanji_trace)):
                    results[name][0].append(native_profile(game, trace, scratch))
                    results[name][1].append(await page_profile(browser, origin, trace))
                    results[name][2].append(native_profile(game, trace, scratch, "on"))
        show("demo clicks trace, engine work per frame", results["demo"])
        show("304 new kanji (max is the frame that shows them)", results["kanji"])
        starts = [await cold_start(chromium, demo_origin) for _ in range(runs)]
        print(f"cold load to the page ready for its first click: median {statistics.median(s[0] for s in starts):.2f} s;"
              f" the click to the first frame: median {statistics.median(s[1] for s in starts if s[1]):.3f} s")
        peak, heap = await play_memory(chromium, demo_origin)
        demo_server.shutdown()
        kanji_server.shutdown()
    code = [os.path.join(web_dir, n) for n in ("index.html", "page.js", "page.css", "tategaki-web.js", "tategaki-web.wasm")]
    font = [os.path.join(web_dir, "fonts", "ipag.ttf")]
    game = [p for p in glob.glob(os.path.join(web_dir, "game", "**"), recursive=True) if os.path.isfile(p)]
    sizes = [gzip_size(code), gzip_size(font), gzip_size(game)]
    print(f"transferred, gzip -9: code {sizes[0] / 1e6:.2f} MB, font {sizes[1] / 1e6:.2f} MB, demo {sizes[2] / 1e6:.2f} MB,"
          f" in all {sum(sizes) / 1e6:.2f} MB (wasm alone {gzip_size(code[-1:]) / 1e6:.2f} MB)")
    print(f"the demo played for 30 s in a fresh browser: the tab's peak (renderer VmHWM) {peak / 1024:.0f} MiB,"
          f" the engine's WebAssembly memory {heap / 1048576:.0f} MiB")


if __name__ == "__main__":
    asyncio.run(main())
