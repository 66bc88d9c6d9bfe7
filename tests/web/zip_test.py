"""The page's reading of zips and of folder names (headless Chromium over
DevTools), from the reader's side, on zips written byte by byte:

- an entry that states fewer bytes than it unpacks to (a 48 KB zip whose
  script states 1000 bytes and unpacks to 48 MB) is refused at once, and
  the page names it;
- a game whose first picture has a Japanese name plays from a zip as the
  replay plays its folder, whichever way the zip writes its names (UTF-8
  with or without the flag, Shift-JIS, a Unicode path field beside a name
  in another code page, a stale one whose CRC is not the name's), and
  stored uncompressed with local headers whose extra fields are longer
  than the central directory's; a name in no encoding is named on the
  page;
- a folder dropped on the page whose names are Shift-JIS bytes (the
  browser lists such a file with no name it can read, and cannot hand it
  over) opens, and the page says which files it left out;
- reads that go back and forth between two compressed entries held open
  (70 MB together, past the 64 MB kept for entries not in use) inflate each
  once, and the page shows each one's unpacking.

usage: zip_test.py WEB_DIR REPLAY DEMO_GAME [CASE ...]
(cases: overstated, names, unnamed, alternating; all by default)
"""

import asyncio
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from devtools import Browser, Page, find_chromium, serve, set_input_files  # noqa: E402

web_dir, replay, demo_game = sys.argv[1:4]
chosen_cases = sys.argv[4:]
failures = []

FIRST_PAGES = """2500 down left
2580 up left
5000 down left
5080 up left
"""
# The demo's first picture under a Japanese name, as its script names it.
PICTURE, JAPANESE_PICTURE = "station0", "駅舎0"


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


def write_zip(path, entries):
    """Writes a zip byte by byte. Each entry: name (bytes), data (bytes);
    optionally method (0 stored, 8 deflated), flags (0x800: the name is
    UTF-8), local_extra and central_extra (raw extra fields), stated (the
    unpacked size both headers state, the true one by default)."""
    out, central = bytearray(), bytearray()
    for e in entries:
        data, method = e["data"], e.get("method", 8)
        if method == 8:
            deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = deflate.compress(data) + deflate.flush()
        else:
            packed = data
        crc, stated, name, flags = zlib.crc32(data), e.get("stated", len(data)), e["name"], e.get("flags", 0)
        local_extra, central_extra = e.get("local_extra", b""), e.get("central_extra", b"")
        offset = len(out)
        # Local header: signature, version needed, flags, method, time, date,
        # CRC-32, compressed and unpacked sizes, name and extra lengths.
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc, len(packed), stated,
                           len(name), len(local_extra)) + name + local_extra + packed
        # Central header: signature, made by, needed, flags, method, time,
        # date, CRC-32, sizes, name, extra and comment lengths, disk, internal
        # and external attributes, the local header's offset.
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21, crc, len(packed),
                               stated, len(name), len(central_extra), 0, 0, 0, 0, offset) + name + central_extra
    # End of the central directory: signature, disk numbers, entries on this
    # disk and in all, the directory's size and offset, comment length.
    out += central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write(out)


def unicode_path_field(name, crc_of):
    """The Unicode path extra field: type 0x7075, its length, version 1, the
    CRC-32 of the stored name it stands for, the name in UTF-8."""
    data = struct.pack("<BI", 1, zlib.crc32(crc_of)) + name.encode()
    return struct.pack("<HH", 0x7075, len(data)) + data


def extended_time_field(times):
    """Info-ZIP's extended timestamp (0x5455): flags, then each time; its
    local copy holds three, its central one the first alone."""
    data = struct.pack("<B", 7) + b"".join(struct.pack("<I", 1700000000) for _ in range(times))
    return struct.pack("<HH", 0x5455, len(data)) + data


def split(report):
    lines = report.splitlines()
    return [line for line in lines if line.startswith("frame ")], \
           [line for line in lines if not line.startswith(("frame ", "audio "))]


def native(game, scratch):
    trace, report = os.path.join(scratch, "trace.txt"), os.path.join(scratch, "native.txt")
    with open(trace, "w") as f:
        f.write(FIRST_PAGES)
    subprocess.run([replay, game, "--input", trace, "--digests", report, "--save-dir",
                    os.path.join(scratch, "native-saves")], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "xdg")))
    with open(report) as f:
        return f.read()


async def open_page(browser, origin, query=""):
    page = await Page.open(browser)
    await page.send("Page.navigate", {"url": f"{origin}/index.html{query}"})
    phase = await page.wait_for("window.tategaki && ['waiting', 'failed'].includes(tategaki.phase) && tategaki.phase", 60)
    check(phase == "waiting", f"the page did not open its chooser: {phase}")
    return page


async def traced(browser, origin, path):
    """FIRST_PAGES played in the page on the zip at `path`: the report,
    and what the page said meanwhile."""
    page = await open_page(browser, origin, "?" + urllib.parse.urlencode({"trace": FIRST_PAGES, "open": ""}))
    await set_input_files(page, "#open-zip", [path])
    phase = await page.wait_for("['done', 'failed'].includes(tategaki.phase) && tategaki.phase", 120)
    report = await page.evaluate("tategaki.report")
    why = await page.evaluate("tategaki.error || tategaki.message || tategaki.notices.join('; ')")
    check(phase == "done", f"{os.path.basename(path)}: the trace did not play in the page: {phase}, {why}")
    check(not page.errors, f"{os.path.basename(path)}: the page threw: {page.errors}")
    notices = await page.evaluate("tategaki.notices")
    await page.close()
    return report or "", notices


def game_files(game):
    """The game's files: their paths under the game's folder, and bytes."""
    out = []
    for root, _, names in os.walk(game):
        for name in sorted(names):
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out.append((os.path.relpath(path, game), f.read()))
    return sorted(out)


async def overstated_case(browser, origin, game, scratch):
    """The script's entry states 1000 bytes and unpacks to 48 MB."""
    path = os.path.join(scratch, "overstated.zip")
    entries = [{"name": ("かざぐるま/" + name).encode(), "flags": 0x800, "data": data}
               for name, data in game_files(game) if name != "data/000_0001.txt"]
    entries.append({"name": "かざぐるま/data/000_0001.txt".encode(), "flags": 0x800,
                    "data": b"\r\n" * (24 * 1024 * 1024), "stated": 1000})
    write_zip(path, entries)
    page = await open_page(browser, origin)
    began = time.monotonic()
    await set_input_files(page, "#open-zip", [path])
    try:
        named = await page.wait_for("tategaki.notices.find((n) => n.includes('data/000_0001.txt'))", 120)
    except asyncio.TimeoutError:  # the tab froze and left DevTools unanswered
        named = None
    took = time.monotonic() - began
    check(named and "1000" in named, f"the overstated entry is not named on the page: {named!r}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    print(f"overstated ({os.path.getsize(path) // 1024} KB zip): named after {took:.1f} s: {named!r}")


async def names_case(browser, origin, game, scratch):
    named = os.path.join(scratch, "named")
    shutil.copytree(game, named)
    data = os.path.join(named, "data")
    os.rename(os.path.join(data, PICTURE + ".jpg"), os.path.join(data, JAPANESE_PICTURE + ".jpg"))
    script = os.path.join(data, "000_0001.txt")
    with open(script, "rb") as f:
        text = f.read()
    with open(script, "wb") as f:
        f.write(text.replace(PICTURE.encode(), JAPANESE_PICTURE.encode("cp932")))
    expected = native(named, scratch)
    files = game_files(named)
    question_marks = lambda name: name.encode("ascii", "replace")  # noqa: E731 (a legacy code page's loss)
    # How each zip writes a name: the stored name, its flags, its central
    # and local extra fields, and the method.
    ways = [
        ("UTF-8 with the flag", lambda n: (n.encode(), 0x800, b"", b"", 8)),
        ("UTF-8 without the flag", lambda n: (n.encode(), 0, b"", b"", 8)),
        ("Shift-JIS", lambda n: (n.encode("cp932"), 0, b"", b"", 8)),
        ("a Unicode path field", lambda n: (question_marks(n), 0, unicode_path_field(n, question_marks(n)), b"", 8)),
        ("a stale Unicode path field", lambda n: (n.encode("cp932"), 0,
                                                  unicode_path_field(n.replace("駅", "旧"), b"another name"), b"", 8)),
        ("stored, longer local extra fields", lambda n: (n.encode(), 0x800, extended_time_field(1),
                                                         extended_time_field(3), 0)),
    ]
    for label, way in ways:
        path = os.path.join(scratch, "names.zip")
        entries = []
        for name, data in files:
            stored, flags, central_extra, local_extra, method = way("かざぐるま/" + name)
            entries.append({"name": stored, "flags": flags, "central_extra": central_extra, "local_extra": local_extra,
                            "method": method, "data": data})
        # And a file whose name is in no encoding a zip's names are in.
        stored, flags, central_extra, local_extra, method = way("かざぐるま/data/readme.txt")
        entries.append({"name": stored.replace(b"readme", b"\xff\xfe"), "flags": flags, "central_extra": central_extra,
                        "local_extra": local_extra, "method": method, "data": b"notes"})
        write_zip(path, entries)
        report, notices = await traced(browser, origin, path)
        check(any("\ufffd\ufffd.txt" in notice for notice in notices),
              f"names, {label}: the file whose name cannot be read is not named: {notices}")
        page_frames, page_state = split(report)
        native_frames, native_state = split(expected)
        if check(len(page_frames) > 100 and page_frames == native_frames and page_state == native_state,
                 f"names, {label}: the page's run is not the replay's ({len(page_frames)} frames in the page, "
                 f"{len(native_frames)} in the replay; state {page_state} and {native_state})"):
            print(f"names, {label}: plays as the replay plays the folder; "
                  f"{next((n for n in notices if '.txt' in n), None)!r}")


async def unnamed_case(browser, origin, game, scratch):
    """The first picture's name in Shift-JIS bytes on a Linux disk, the
    folder dropped on the page."""
    folder = os.path.join(scratch, "sjis")
    shutil.copytree(game, folder)
    data = os.path.join(folder, "data")
    picture = os.path.join(data, PICTURE + ".jpg").encode()
    os.rename(picture, os.path.join(data.encode(), JAPANESE_PICTURE.encode("cp932") + b".jpg"))
    page = await open_page(browser, origin)
    dragged = {"items": [], "files": [folder], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        await page.send("Input.dispatchDragEvent", {"type": kind, "x": 20, "y": 20, "data": dragged})
    said = await page.wait_for("tategaki.notices.find((n) => n.includes('\ufffd'))", 60)
    check(said and "sjis/data/\ufffd" in said,
          f"the file whose name the browser cannot read is not named: {said!r}, "
          f"{await page.evaluate('[tategaki.phase, tategaki.message, tategaki.notices]')}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    print(f"unnamed: {said!r}")


async def alternating_case(browser, origin, scratch):
    """Two compressed entries of 40 and 30 MB, both held open, read in
    turn: each is inflated once, with its unpacking shown on the page."""
    randomly = random.Random(48)
    path = os.path.join(scratch, "big.zip")
    sizes = {"a.dxa": 40 * 1024 * 1024, "b.ogg": 30 * 1024 * 1024}
    write_zip(path, [{"name": ("big/" + name).encode(), "data": randomly.randbytes(size)}
                     for name, size in sizes.items()])
    page = await open_page(browser, origin)
    await page.evaluate("""(() => {
        const input = document.createElement('input');
        input.type = 'file';
        input.id = 'zip-for-test';
        document.body.appendChild(input);
        window.unpackingSaid = [];
        const line = document.getElementById('unpacking');
        if (line) new MutationObserver(() => unpackingSaid.push(line.textContent))
            .observe(line, { childList: true, characterData: true, subtree: true });
    })()""")
    await set_input_files(page, "#zip-for-test", [path])
    times = await page.evaluate("""(async () => {
        const game = await tategakiGameFiles.fromZip(document.getElementById('zip-for-test').files[0]);
        tategakiGameFiles.mount(game, '/big');
        const streams = ['a.dxa', 'b.ogg'].map((name) => FS.open('/big/' + name, 'r'));
        const times = [];
        for (let i = 0; i < 8; i++) {
            const stream = streams[i % 2];
            const began = performance.now();
            const bytes = await stream.node.browserFile.read(i * 1048576, 65536);
            times.push([stream.node.name, performance.now() - began, bytes.length]);
        }
        streams.forEach((stream) => FS.close(stream));
        return times;
    })()""")
    said = await page.evaluate("unpackingSaid")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    for name, size in sizes.items():
        began = [text for text in said if name in text and text.endswith(" 0%")]
        check(len(began) == 1, f"{name} was unpacked {len(began)} times, not once (the page said {said[:6]}…)")
        check(any(name in text and not text.endswith((" 0%", "100%")) for text in said),
              f"{name}'s progress was not shown: {said[:6]}…")
    check(all(length == 65536 for _, _, length in times), f"a read came short: {times}")
    print("alternating: ms per read " + ", ".join(f"{name} {ms:.0f}" for name, ms, _ in times) +
          f"; the page said {[t for t in said if t.endswith((' 0%', ' 50%'))]}")


async def main():
    chromium = find_chromium()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    cases = chosen_cases or ["overstated", "names", "unnamed", "alternating"]
    server, origin = serve(web_dir)
    with tempfile.TemporaryDirectory() as scratch:
        game = os.path.join(scratch, "mygame")
        shutil.copytree(os.path.join(demo_game, "data"), os.path.join(game, "data"))
        async with Browser(chromium) as browser:
            if "overstated" in cases:
                await overstated_case(browser, origin, game, scratch)
            if "names" in cases:
                await names_case(browser, origin, game, scratch)
            if "unnamed" in cases:
                await unnamed_case(browser, origin, game, scratch)
            if "alternating" in cases:
                await alternating_case(browser, origin, scratch)
    server.shutdown()
    return 1 if failures else 0


sys.exit(asyncio.run(main()))
