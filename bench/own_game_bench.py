"""The reader's own game in the page, measured in headless Chromium: a
100 MB game (the demo with 100 MB of files it never reads, as a game's
unused voices and movies), opened as a folder and as a zip:

- the time from the reader's choice to the game's first frame (median of 3,
  each in a fresh browser), beside the demo served with the page (from the
  reader's first click);
- the tab's peak memory (its renderer's VmHWM) and the engine's WebAssembly
  memory after 20 s of play;
- the time from the click on "yes" in the save dialog to the save being in
  the browser's storage (median of 5 saves).

usage: python3 bench/own_game_bench.py [WEB_DIR] [DEMO_GAME]
(defaults: build/web, build/release/demo/game; build them first)
"""

import asyncio
import os
import shutil
import statistics
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
sys.path.insert(0, os.path.dirname(__file__))
from devtools import Browser, Page, find_chromium, press, serve, set_input_files  # noqa: E402
from web_bench import cold_start, renderer_peak_kib  # noqa: E402

web_dir = sys.argv[1] if len(sys.argv) > 1 else "build/web"
demo_game = sys.argv[2] if len(sys.argv) > 2 else "build/release/demo/game"
EXTRA_MB = 100


def make_game(scratch):
    game = os.path.join(scratch, "biggame")
    shutil.copytree(os.path.join(demo_game, "data"), os.path.join(game, "data"))
    os.mkdir(os.path.join(game, "data", "voice"))
    for i in range(EXTRA_MB // 4):
        with open(os.path.join(game, "data", "voice", f"v{i:03d}.ogg"), "wb") as f:
            f.write(os.urandom(4 * 1024 * 1024))
    zipped = os.path.join(scratch, "biggame.zip")
    with zipfile.ZipFile(zipped, "w") as z:
        for root, _, files in os.walk(game):
            for name in files:
                path = os.path.join(root, name)
                # Sounds and pictures are stored, as archivers leave what
                # does not compress; the scripts are compressed.
                kind = zipfile.ZIP_DEFLATED if name.endswith(".txt") else zipfile.ZIP_STORED
                z.write(path, "biggame/" + os.path.relpath(path, game), compress_type=kind)
    return game, zipped


async def click(page, x, y):
    await page.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
    await press(page, x, y)


def on_page(x, y):
    """The game's point on the page: the page is the game's 800x600
    (open_game), so the picture fills it at its own size."""
    return x, y


async def open_game(browser, origin, selector, path):
    page = await Page.open(browser)
    await page.send("Emulation.setDeviceMetricsOverride", {"width": 800, "height": 600, "deviceScaleFactor": 1,
                                                           "mobile": False})
    await page.send("Page.navigate", {"url": f"{origin}/index.html"})
    await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60)
    await set_input_files(page, selector, [path])
    first = await page.wait_for("tategaki.firstFrameMs && tategaki.firstFrameMs - tategaki.chosenMs", 120, step=0.01)
    return page, first


async def save_times(page):
    """Saves into slot 2 five times through the menu; for each, the time
    from the press on "yes" to the stored slot."""
    key = await page.evaluate("tategaki.gameKey")
    await page.evaluate(f"""(() => {{
        window.kept = [];
        const keep = tategakiSaves.keep;
        tategakiSaves.keep = async () => {{
            const result = await keep();
            const path = '/saves/{key}/save_02.txt';
            if (FS.analyzePath(path).exists) kept.push([Date.now(), FS.stat(path).mtime.getTime()]);
            return result;
        }};
        window.addEventListener('pointerdown', () => {{ window.pressed = Date.now(); }}, true);
    }})()""")
    times = []
    for _ in range(5):
        await click(page, *on_page(30, 300))     # the menu
        await asyncio.sleep(2.5)
        await click(page, *on_page(50, 150))     # save
        await asyncio.sleep(1.5)
        await click(page, *on_page(400, 290))    # slot 2
        await asyncio.sleep(1.0)
        await click(page, *on_page(300, 330))    # yes
        pressed = await page.evaluate("window.pressed")
        await asyncio.sleep(1.5)
        stored = await page.evaluate(f"kept.filter(([at, mtime]) => mtime >= {pressed}).map(([at]) => at)")
        if stored:
            times.append(stored[0] - pressed)
        await click(page, *on_page(640, 550))    # back
        await asyncio.sleep(1.5)
        await press(page, 600, 400, "right")
        await asyncio.sleep(1.5)
    return times


async def main():
    chromium = find_chromium()
    if chromium is None:
        print("no chromium")
        return 1
    server, origin = serve(web_dir)
    with tempfile.TemporaryDirectory() as scratch:
        game, zipped = make_game(scratch)
        demo = [(await cold_start(chromium, origin))[1] for _ in range(3)]
        print(f"the demo served with the page: first frame {statistics.median(demo) * 1000:.0f} ms after the click")
        for label, selector, path in (("folder", "#open-folder", game), ("zip", "#open-zip", zipped)):
            firsts = []
            for run in range(3):
                async with Browser(chromium) as browser:
                    page, first = await open_game(browser, origin, selector, path)
                    firsts.append(first)
                    if run == 0:
                        for _ in range(10):
                            await click(page, 600, 400)
                            await asyncio.sleep(2)
                        heap = await page.evaluate("Module.HEAPU8.length")
                        peak = renderer_peak_kib()
                    if run == 0 and label == "folder":
                        times = await save_times(page)
                    await page.close()
            print(f"{EXTRA_MB} MB game as a {label}: first frame {statistics.median(firsts):.0f} ms after the choice "
                  f"({', '.join(f'{f:.0f}' for f in firsts)}); tab peak {peak / 1024:.0f} MiB, "
                  f"engine memory {heap / 2**20:.0f} MiB")
            if label == "folder":
                print(f"save: stored {statistics.median(times):.0f} ms after the press on yes (median of "
                      f"{len(times)}: {', '.join(str(t) for t in times)} ms)" if times else "save: never stored")
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
