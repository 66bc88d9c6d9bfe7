"""Reads from a zip's compressed entries in the page, measured in headless
Chromium side by side with the page's zip reading of an earlier commit: two
entries of 40 and 30 MB (70 MB together, past the 64 MB the page keeps for
entries not in use), both held open as the engine holds a packed archive
and a streaming sound, read in turn 64 KB at a time, 10 reads; the time of
each read, in ms.

usage: python3 bench/zip_read_bench.py [WEB_DIR] [COMMIT]
(defaults: build/web, and the commit before the one that kept the entries
held open: its web/page/game_files.js is served in place of the page's)
"""

import asyncio
import os
import random
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
from devtools import Browser, Page, find_chromium, serve, set_input_files  # noqa: E402

web_dir = sys.argv[1] if len(sys.argv) > 1 else "build/web"
before = sys.argv[2] if len(sys.argv) > 2 else None
READS = 10
SIZES = {"data.dxa": 40 * 1024 * 1024, "bgm.ogg": 30 * 1024 * 1024}


def earlier_page(scratch, commit):
    """The page of web_dir with `commit`'s game_files.js, as a folder of links."""
    folder = os.path.join(scratch, "before")
    os.mkdir(folder)
    for name in os.listdir(web_dir):
        if name != "game_files.js":
            os.symlink(os.path.abspath(os.path.join(web_dir, name)), os.path.join(folder, name))
    with open(os.path.join(folder, "game_files.js"), "wb") as f:
        f.write(subprocess.run(["git", "show", f"{commit}:web/page/game_files.js"], check=True,
                               capture_output=True).stdout)
    return folder


def write_zip(path):
    randomly = random.Random(48)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name, size in SIZES.items():
            z.writestr("game/" + name, randomly.randbytes(size))


async def reads(chromium, folder, path):
    server, origin = serve(folder)
    async with Browser(chromium) as browser:
        page = await Page.open(browser)
        await page.send("Page.navigate", {"url": f"{origin}/index.html"})
        await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60)
        await page.evaluate("""(() => {
            const input = document.createElement('input');
            input.type = 'file';
            input.id = 'zip-for-bench';
            document.body.appendChild(input);
        })()""")
        await set_input_files(page, "#zip-for-bench", [path])
        times = await page.evaluate(f"""(async () => {{
            const game = await tategakiGameFiles.fromZip(document.getElementById('zip-for-bench').files[0]);
            tategakiGameFiles.mount(game, '/bench');
            const streams = {list(SIZES)!r}.map((name) => FS.open('/bench/' + name, 'r'));
            const times = [];
            for (let i = 0; i < {READS}; i++) {{
                const began = performance.now();
                await streams[i % 2].node.browserFile.read(i * 1048576, 65536);
                times.push(performance.now() - began);
            }}
            return times;
        }})()""")
        await page.close()
    server.shutdown()
    return times


async def main():
    chromium = find_chromium()
    if chromium is None:
        print("no chromium")
        return 1
    commit = before or subprocess.run(
        ["git", "log", "-1", "--format=%H^", "--grep=held open", "--", "web/page/game_files.js"],
        check=True, capture_output=True, text=True).stdout.strip() or "HEAD"
    commit = subprocess.run(["git", "rev-parse", "--short", commit], check=True, capture_output=True,
                            text=True).stdout.strip()
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "game.zip")
        write_zip(path)
        old = await reads(chromium, earlier_page(scratch, commit), path)
        new = await reads(chromium, web_dir, path)
    names = list(SIZES)
    print(f"reads in turn from two compressed entries held open ({', '.join(names)}: "
          f"{sum(SIZES.values()) >> 20} MB), 64 KB each, ms:")
    print(f"{'read':>4} {'entry':>9} {'before (' + commit + ')':>22} {'now':>8}")
    for i, (a, b) in enumerate(zip(old, new)):
        print(f"{i + 1:>4} {names[i % 2]:>9} {a:>22.1f} {b:>8.1f}")
    print(f"{'mean of reads 3 on':>36} {sum(old[2:]) / len(old[2:]):>9.1f} {sum(new[2:]) / len(new[2:]):>8.1f}")
    return 0


sys.exit(asyncio.run(main()))
