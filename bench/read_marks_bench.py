"""What a long game's read marks cost the page's storage: a game whose
first script is WAITS page waits, played through in the page on the
virtual clock (headless Chromium), and the bytes the page hands IndexedDB
for its read marks over the play, beside the size of the read-marks file
it ends with.

usage: read_marks_bench.py [WAITS [WEB_DIR DEMO_GAME]]
(1000 waits, build/web and build/release/demo/game by default; at most
about 1500, as the trace goes in the page's address, of which the local
server reads 64 KB)
"""

import asyncio
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
from devtools import Browser, find_chromium, serve  # noqa: E402
from own_game import traced  # noqa: E402
from saves_test import COUNT_MARKS_WRITTEN, long_game  # noqa: E402


async def main(web_dir, demo_game, waits):
    server, origin = serve(web_dir)
    with tempfile.TemporaryDirectory() as scratch:
        game, trace = long_game(demo_game, os.path.join(scratch, "mygame"), waits)
        async with Browser(find_chromium()) as browser:
            report, page = await traced(browser, origin, trace, "#open-folder", [game], script=COUNT_MARKS_WRITTEN)
            marks = await page.evaluate("""(() => {
                const folder = '/saves/' + FS.readdir('/saves').filter((name) => !name.startsWith('.'))[0];
                const text = FS.readFile(folder + '/read-marks.txt', { encoding: 'utf8' });
                return [text.length, text.split('\\n').filter((line) => line.startsWith('r ')).length];
            })()""")
            written = await page.evaluate("window.marksWritten")
            await page.close()
    server.shutdown()
    print(f"{marks[1]} read marks, a file of {marks[0]} bytes: {written} bytes stored over the play "
          f"({written / marks[0]:.1f} times the file)")


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(__file__), "..")
    waits = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    web_dir, demo_game = sys.argv[2:4] if len(sys.argv) > 3 else (os.path.join(root, "build", "web"),
                                                                  os.path.join(root, "build", "release", "demo", "game"))
    asyncio.run(main(web_dir, demo_game, waits))
