"""What the tests of the reader's own game in the page share: the traces
that save and load, the replay run beside the page, the page opened and
played with a trace, and the page's stored files.
"""

import asyncio
import base64
import os
import subprocess
import sys
import urllib.parse

from devtools import Page, set_input_files

failures = []
# tategaki-replay, set by the test from its arguments.
replay = None

# The demo: its first page passed, then the menu (the pointer at the left
# edge), "save", slot 2, "yes", and the menu left with a right click.
SAVE_TO_SLOT_2 = """2500 down left
2580 up left
5000 move 30 300
7500 move 50 150
7550 down left
7600 up left
8500 move 400 290
8550 down left
8600 up left
9500 move 300 330
9550 down left
9600 up left
10500 down right
10550 up right
"""
# From the start: the menu, "load", slot 2, "yes".
LOAD_SLOT_2 = """2500 move 30 300
5000 move 50 110
5050 down left
5100 up left
6000 move 400 290
6050 down left
6100 up left
7000 move 300 330
7050 down left
7100 up left
"""
FIRST_PAGES = """2500 down left
2580 up left
5000 down left
5080 up left
"""


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


def split(report):
    lines = report.splitlines()
    return [line for line in lines if line.startswith("frame ")], \
           [line for line in lines if not line.startswith(("frame ", "audio "))]


def native(game, trace_text, save_dir, scratch):
    """tategaki-replay's report of the trace on `game`, with its save place
    in `save_dir`."""
    trace, report = os.path.join(scratch, "trace.txt"), os.path.join(scratch, "native.txt")
    with open(trace, "w") as f:
        f.write(trace_text)
    subprocess.run([replay, game, "--input", trace, "--digests", report, "--save-dir", save_dir], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "xdg")))
    with open(report) as f:
        return f.read()


def same_run(label, page_report, native_report):
    if not check(page_report, f"{label}: the page gave no report"):
        return
    page_frames, page_state = split(page_report)
    native_frames, native_state = split(native_report)
    check(len(page_frames) > 100 and page_frames == native_frames,
          f"{label}: the frames differ ({len(page_frames)} in the page, {len(native_frames)} in the replay)")
    check(page_state == native_state, f"{label}: the final state differs:\n{page_state}\n{native_state}")


async def open_page(browser, origin, query="", quota=None, new_tab=False, script=None):
    """The page at `origin` in the browser's first tab (or a new one), its
    chooser shown; `script` runs before the page's own."""
    page = await Page.open(browser, new_tab)
    if quota is not None:  # for this session alone
        await page.send("Storage.overrideQuotaForOrigin", {"origin": origin, "quotaSize": quota})
    if script is not None:
        await page.send("Page.addScriptToEvaluateOnNewDocument", {"source": script})
    await page.send("Page.navigate", {"url": f"{origin}/index.html{query}"})
    phase = await page.wait_for("window.tategaki && ['waiting', 'failed'].includes(tategaki.phase) && tategaki.phase", 60)
    check(phase == "waiting", f"the page did not open its chooser: {phase}")
    return page


async def traced(browser, origin, trace_text, selector, paths, quota=None, script=None, new_tab=False):
    """The trace played in the page on the game given to `selector`; the
    report, and the page (still open)."""
    page = await open_page(browser, origin, "?" + urllib.parse.urlencode({"trace": trace_text, "open": ""}), quota,
                           new_tab=new_tab, script=script)
    await set_input_files(page, selector, paths)
    phase = await page.wait_for("['done', 'failed'].includes(tategaki.phase) && tategaki.phase", 120)
    check(phase == "done", f"the trace did not play in the page: {phase}, "
                           f"{await page.evaluate('tategaki.error || tategaki.message')}")
    check(not page.errors, f"the page threw: {page.errors}")
    return await page.evaluate("tategaki.report"), page


async def stored(page, key):
    """The files the page keeps for the game `key`, by name (its read
    marks joined)."""
    files = await page.evaluate(f"""(async () => {{
        const out = {{}};
        for (const [name, file] of await tategakiSaves.storedFiles({key!r})) {{
            let s = '';
            for (let i = 0; i < file.bytes.length; i += 32768)
                s += String.fromCharCode.apply(null, file.bytes.subarray(i, i + 32768));
            out[name] = btoa(s);
        }}
        return out;
    }})()""")
    return {name: base64.b64decode(data) for name, data in files.items()}


def folder_files(folder):
    """A save folder's files, as an export holds them: without the kit's
    log, and without lock files, which mean something only to a running
    program."""
    out = {}
    for name in os.listdir(folder):
        if name != "Log.txt" and not name.endswith(".lock"):
            with open(os.path.join(folder, name), "rb") as f:
                out[name] = f.read()
    return out


async def download(page, folder, click):
    """The file `click` downloads into `folder` (beside those there)."""
    before = set(os.listdir(folder))
    await page.send("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    await page.evaluate(click)
    for _ in range(100):
        done = [n for n in os.listdir(folder) if not n.endswith(".crdownload") and n not in before]
        if done:
            await asyncio.sleep(0.3)
            return os.path.join(folder, done[0])
        await asyncio.sleep(0.1)
    return None


