"""The browser page in headless Chromium, driven over the DevTools protocol,
against the desktop build:

- the demo clicks trace played in the page (its trace mode, on the virtual
  clock) gives the same frames at the same times and the same final state
  as tategaki-replay on the same trace; the mixed audio has the same length
  and every sample within one step of the replay's (the Ogg Vorbis and MP3
  decoders are floating-point code that two compilers round apart in the
  last bit; the frames and the state have no such leeway);
- the page played as a reader plays it: a hint until the first click, then
  the demo's first picture on the canvas, and F12's screenshot as a
  download;
- the same without WebGL (SDL then draws into a 2D canvas);
- a page served without the demo says so and offers the reader's own
  games;
- the service worker keeps the application: the page opens with its
  server stopped.

Any exception the page throws, or an abort of the engine, fails the test.

usage: page_test.py WEB_DIR REPLAY DEMO_GAME TRACE (bench/demo_clicks_trace.txt)
"""

import asyncio
import base64
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import wave

from PIL import Image  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
from devtools import Browser, Page, find_chromium, press, serve  # noqa: E402

web_dir, replay, demo_game, trace_path = sys.argv[1:5]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


def samples(wav_bytes):
    with wave.open(io.BytesIO(wav_bytes)) as w:
        data = w.readframes(w.getnframes())
    return struct.unpack(f"<{len(data) // 2}h", data)


def native_run(trace_text, scratch):
    """tategaki-replay on a fresh copy of the demo, as the page has it."""
    game = os.path.join(scratch, "game")
    shutil.copytree(os.path.join(demo_game, "data"), os.path.join(game, "data"))
    report, audio = os.path.join(scratch, "native.txt"), os.path.join(scratch, "native.wav")
    trace = os.path.join(scratch, "trace.txt")
    with open(trace, "w") as f:
        f.write(trace_text)
    subprocess.run([replay, game, "--input", trace, "--digests", report, "--audio", audio], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "xdg")))
    with open(report) as f, open(audio, "rb") as g:
        return f.read(), g.read()


async def read_engine_file(page, path):
    text = await page.evaluate(f"""(() => {{
        const d = FS.readFile({path!r});
        let s = '';
        for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
        return btoa(s);
    }})()""")
    return base64.b64decode(text)


async def trace_case(browser, origin, scratch):
    with open(trace_path) as f:
        trace_text = f.read()
    native_report, native_audio = native_run(trace_text, scratch)
    page = await Page.open(browser)
    await page.send("Page.navigate", {"url": f"{origin}/index.html?" + urllib.parse.urlencode({"trace": trace_text})})
    phase = await page.wait_for("window.tategaki && ['done', 'failed'].includes(tategaki.phase) && tategaki.phase", 300)
    if not check(phase == "done", f"the trace did not play to its end in the page: {phase}, "
                                  f"{await page.evaluate('window.tategaki && tategaki.error')}"):
        return
    report = await page.evaluate("tategaki.report")
    audio = await read_engine_file(page, "/audio.wav")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()

    def split(text):
        frames = [line for line in text.splitlines() if line.startswith("frame ")]
        state = [line for line in text.splitlines() if not line.startswith(("frame ", "audio "))]
        return frames, state

    page_frames, page_state = split(report)
    native_frames, native_state = split(native_report)
    check(len(page_frames) > 1000, f"only {len(page_frames)} frames in the page")
    if page_frames != native_frames:
        first = next((i for i, (a, b) in enumerate(zip(page_frames, native_frames)) if a != b),
                     min(len(page_frames), len(native_frames)))
        check(False, f"the frames differ from the {first + 1}th on: page {page_frames[first:first + 1]}, "
                     f"replay {native_frames[first:first + 1]} ({len(page_frames)} and {len(native_frames)} frames)")
    check(page_state == native_state, f"the final state differs:\n{page_state}\n{native_state}")
    a, b = samples(audio), samples(native_audio)
    if check(len(a) == len(b), f"the audio lasts {len(a)} samples in the page, {len(b)} in the replay"):
        apart = [abs(x - y) for x, y in zip(a, b) if x != y]
        check(not apart or max(apart) <= 1, f"audio samples differ by up to {max(apart, default=0)}")
        check(len(apart) * 100 < len(a), f"{len(apart)} of {len(a)} audio samples differ")
        print(f"trace: {len(page_frames)} frames and the state as the replay's; audio: {len(apart)} of {len(a)} "
              "samples one step apart")


async def play_case(browser, origin, downloads, label="play"):
    page = await Page.open(browser)
    await page.send("Page.navigate", {"url": f"{origin}/index.html"})
    phase = await page.wait_for("window.tategaki && ['waiting', 'failed'].includes(tategaki.phase) && tategaki.phase", 60)
    check(phase == "waiting", f"the page did not wait for the first click: {phase}")
    hint = await page.evaluate("document.getElementById('plate').hidden ? '' : document.getElementById('plate').textContent")
    check("click or press a key to start" in (hint or ""), f"no hint before the first click: {hint!r}")
    await press(page, 300, 300)
    # The demo's first picture fades in within a few seconds; its night sky
    # is a dark blue, never the black of an empty canvas. (A WebGL canvas cannot
    # be read back once shown: the page's screenshot is.)
    blue = None
    for _ in range(60):
        shot = await page.send("Page.captureScreenshot", {"format": "png"})
        picture = Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")
        r, g, b = picture.getpixel((picture.width // 2, picture.height * 6 // 10))
        if b >= 30 and b > r + 15:
            blue = (r, g, b)
            break
        await asyncio.sleep(0.5)
    check(blue, "the demo's first picture never appeared on the canvas")
    check(await page.evaluate("tategaki.phase") == "playing", "the page is not playing")
    # F12: the screenshot comes as a download, the game's 800x600 frame.
    await page.send("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    for kind in ("keyDown", "keyUp"):
        await page.send("Input.dispatchKeyEvent", {"type": kind, "key": "F12", "code": "F12",
                                                   "windowsVirtualKeyCode": 123, "nativeVirtualKeyCode": 123})
    shot = None
    for _ in range(100):
        pngs = [n for n in os.listdir(downloads) if n.endswith(".png")]
        if pngs:
            shot = os.path.join(downloads, pngs[0])
            break
        await asyncio.sleep(0.1)
    if check(shot, "F12 downloaded no screenshot"):
        await asyncio.sleep(0.5)  # written to its end
        with open(shot, "rb") as f:
            head = f.read(24)
        check(head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (800, 600),
              f"the screenshot is not an 800x600 PNG: {head!r}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    print(f"{label}: the hint, then the demo's first picture on the canvas (a pixel {blue}); F12 downloaded "
          f"{os.path.basename(shot or '')}")


async def no_data_case(browser, scratch):
    """Served without the demo, the page says so and offers the reader's
    own games instead."""
    bare = os.path.join(scratch, "bare")
    shutil.copytree(web_dir, bare, ignore=shutil.ignore_patterns("game"))
    server, origin = serve(bare)
    page = await Page.open(browser)
    await page.send("Page.navigate", {"url": f"{origin}/index.html"})
    phase = await page.wait_for("window.tategaki && ['waiting', 'failed'].includes(tategaki.phase) && tategaki.phase", 60)
    missing = await page.evaluate("tategaki.demoMissing")
    shown = await page.evaluate("document.getElementById('plate').hidden ? '' : document.getElementById('plate').textContent")
    check(phase == "waiting" and missing and "no game data" in missing and "No demo beside this page" in (shown or "")
          and "Open a game folder" in shown, f"no word of the missing demo: {phase} {missing!r} {shown!r}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    server.shutdown()
    print(f"no data: the page offers the reader's own games ({missing!r})")


async def offline_case(browser):
    """The service worker keeps the page: with the server gone, a reload
    still reaches the first click's hint."""
    server, origin = serve(web_dir)
    page = await Page.open(browser)
    await page.send("Page.navigate", {"url": f"{origin}/index.html"})
    kept = await page.wait_for("""(async () => {
        if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return false;
        for (const name of await caches.keys()) {
            const cache = await caches.open(name);
            if (await cache.match('tategaki-web.wasm') && await cache.match('game/data/000_0001.txt')) return name;
        }
        return false;
    })()""", 60, step=0.25)
    check(kept, "the service worker did not keep the application")
    server.shutdown()
    server.server_close()
    await page.send("Page.reload", {"ignoreCache": False})
    phase = await page.wait_for("window.tategaki && ['waiting', 'failed'].includes(tategaki.phase) && tategaki.phase", 60)
    check(phase == "waiting", f"without the server the page did not open: {phase}, "
                              f"{await page.evaluate('window.tategaki && tategaki.error')}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    print(f"offline: kept in {kept}; with the server stopped the page opens to its first hint")


async def main():
    chromium = find_chromium()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    server, origin = serve(web_dir)
    with tempfile.TemporaryDirectory() as scratch:
        async with Browser(chromium) as browser:
            await trace_case(browser, origin, scratch)
            downloads = os.path.join(scratch, "downloads")
            os.mkdir(downloads)
            await play_case(browser, origin, downloads)
            await no_data_case(browser, scratch)
        async with Browser(chromium) as browser:
            await offline_case(browser)
        # Without WebGL, SDL draws the canvas in 2D: the page plays the same.
        async with Browser(chromium, extra=["--disable-3d-apis"]) as browser:
            downloads = os.path.join(scratch, "downloads-2d")
            os.mkdir(downloads)
            await play_case(browser, origin, downloads, "play without WebGL")
    server.shutdown()
    return 1 if failures else 0


sys.exit(asyncio.run(main()))
