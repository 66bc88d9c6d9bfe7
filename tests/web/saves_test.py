"""The page's save places and the games played before (headless Chromium
over DevTools), against tategaki-replay on the same files:

- two games in folders of the same name, the second's first script a line
  longer, keep apart: the second's load screen finds no save of the first,
  and opening it leaves the first's read marks as they were; saves a page
  kept under the name alone go to the game they were made with, not to
  another of that name opened first;
- two tabs playing one game: the read marks of both are kept, and saves
  imported in a third tab are in both games' memory at once;
- a second export, named "mygame-saves (1).zip" by the browser, imports
  into its game; a zip made on a Mac (its __MACOSX folder, .DS_Store)
  imports; a filled slot is replaced only when the reader says yes; the
  read marks are joined;
- over a play of many waits the read marks cost the bytes of the file,
  not its square, and no lock file is kept;
- a new build's service worker stores the new files even where the host
  lets the browser keep the old ones for a day;
- the games played before are listed newest first.

usage: saves_test.py WEB_DIR REPLAY DEMO_GAME [CASE ...]
"""

import asyncio
import base64
import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from devtools import Browser, Page, QuietHandler, find_chromium, press, serve, set_input_files  # noqa: E402
import own_game  # noqa: E402
from own_game import (FIRST_PAGES, LOAD_SLOT_2, SAVE_TO_SLOT_2, check, download, failures, folder_files, native,  # noqa: E402
                      open_page, same_run, stored, traced)

MARKS = "read-marks.txt"


def make_game(demo_game, folder, first_script=None):
    """The demo's data in `folder`; `first_script` (bytes) in place of its
    first script."""
    shutil.copytree(os.path.join(demo_game, "data"), os.path.join(folder, "data"))
    if first_script is not None:
        with open(os.path.join(folder, "data", "000_0001.txt"), "wb") as f:
            f.write(first_script)
    return folder


def marks_of(data):
    return [line for line in (data or b"").decode("ascii").splitlines() if line.startswith("r ")]


async def raw_keys(page):
    """Every key the page's save store holds."""
    return await page.evaluate("""new Promise((resolve, reject) => {
        const opening = indexedDB.open('tategaki-saves', 1);
        opening.onupgradeneeded = () => opening.result.createObjectStore('files');
        opening.onsuccess = () => {
            const keys = opening.result.transaction('files').objectStore('files').getAllKeys();
            keys.onsuccess = () => resolve(keys.result);
            keys.onerror = () => reject(keys.error);
        };
        opening.onerror = () => reject(opening.error);
    })""")


async def seed(page, key, files):
    """Stores `files` under `key` as a page before keyed games did: the
    name alone, the files whole, the game listed under it."""
    encoded = {name: base64.b64encode(data).decode() for name, data in files.items()}
    await page.evaluate(f"""new Promise((resolve, reject) => {{
        const files = {json.dumps(encoded)};
        const opening = indexedDB.open('tategaki-saves', 1);
        opening.onupgradeneeded = () => opening.result.createObjectStore('files');
        opening.onsuccess = () => {{
            const transaction = opening.result.transaction('files', 'readwrite');
            for (const [name, data] of Object.entries(files)) {{
                const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
                transaction.objectStore('files').put({{ bytes: bytes, mtime: 1700000000000 }}, {key!r} + '/' + name);
            }}
            transaction.oncomplete = () => resolve(true);
            transaction.onabort = () => reject(transaction.error);
        }};
    }}).then(() => tategakiKnownGames.remember({{ key: {key!r}, title: {key!r}, kind: 'folder' }}))""")


async def memory_file(page, path):
    data = await page.evaluate(f"""FS.analyzePath({path!r}).exists ? (() => {{
        const bytes = FS.readFile({path!r});
        let s = '';
        for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
        return btoa(s);
    }})() : null""")
    return None if data is None else base64.b64decode(data)


async def listed_keys(page):
    """The keys of the rows of the games played before, top to bottom, once
    the list is filled."""
    return await page.wait_for("tategaki.listedKeys && "
                               "[...document.querySelectorAll('#known-games li')].map((li) => li.dataset.key)", 30)


async def same_name_case(chromium, origin, demo_game, scratch):
    first = make_game(demo_game, os.path.join(scratch, "a", "game"))
    with open(os.path.join(demo_game, "data", "000_0001.txt"), "rb") as f:
        longer = f.read() + "　おまけの一行。\r\n".encode("cp932")
    second = make_game(demo_game, os.path.join(scratch, "b", "game"), longer)
    # The first game: saved into slot 2, then its first page read on a
    # later visit (a read mark).
    saves_first = os.path.join(scratch, "native-first")
    native(first, SAVE_TO_SLOT_2, saves_first, scratch)
    native(first, FIRST_PAGES, saves_first, scratch)
    loaded_first = native(first, LOAD_SLOT_2, saves_first, scratch)
    fresh_second = native(second, LOAD_SLOT_2, os.path.join(scratch, "native-second"), scratch)

    async with Browser(chromium) as browser:
        report, page = await traced(browser, origin, SAVE_TO_SLOT_2, "#open-folder", [first])
        await page.close()
        report, page = await traced(browser, origin, FIRST_PAGES, "#open-folder", [first])
        key_first = await page.evaluate("tategaki.gameKey")
        marks_first = (await stored(page, key_first)).get(MARKS)
        await page.close()
        check(marks_of(marks_first), f"the first game kept no read marks: {marks_first!r}")
        report, page = await traced(browser, origin, LOAD_SLOT_2, "#open-folder", [second])
        key_second = await page.evaluate("tategaki.gameKey")
        check(key_second != key_first and key_second.startswith("game-"),
              f"two games named game share the key {key_second}")
        same_run("another game of the same name, loading slot 2", report, fresh_second)
        check((await stored(page, key_first)).get(MARKS) == marks_first,
              "opening another game of the same name changed the first one's read marks")
        await page.close()
    print(f"same name: {key_first} and {key_second} keep apart")

    # Saves kept under the name alone: the game whose first script their
    # read marks name takes them, even when another of that name opens first.
    async with Browser(chromium) as browser:
        page = await open_page(browser, origin)
        bare = folder_files(saves_first)
        await seed(page, "game", dict(bare, **{MARKS + ".lock": b""}))
        await page.close()
        report, page = await traced(browser, origin, LOAD_SLOT_2, "#open-folder", [second])
        same_run("another game of the name the saves are kept under, loading slot 2", report, fresh_second)
        check(await stored(page, "game") == bare, "the other game of that name took the saves kept under the name")
        await page.close()
        report, page = await traced(browser, origin, LOAD_SLOT_2, "#open-folder", [first])
        same_run("the game the saves kept under its name were made with, loading slot 2", report, loaded_first)
        keys = await raw_keys(page)
        check(not [k for k in keys if k.startswith("game/")] and not [k for k in keys if k.endswith(".lock")],
              f"the saves kept under the name stayed, or their lock file came along: {keys}")
        await page.close()
        page = await open_page(browser, origin)
        rows = await listed_keys(page)
        check(rows and "game" not in rows and key_first in rows, f"the list still has the name alone: {rows}")
        await page.close()
    print("same name: saves kept under the name alone went to their own game, not the other opened first")


async def read_until(page, path, count):
    """Passes the game's waits (a click in the middle each second) until its
    read marks in memory hold `count` lines; those lines."""
    await page.send("Page.bringToFront")
    lines = []
    for _ in range(60):
        lines = marks_of(await memory_file(page, path))
        if len(lines) >= count:
            break
        await press(page, 640, 400)
        await asyncio.sleep(1)
    return lines


async def two_tabs_case(chromium, origin, demo_game, scratch):
    game = make_game(demo_game, os.path.join(scratch, "tabs", "mygame"))
    saves = os.path.join(scratch, "native-tabs")
    native(game, SAVE_TO_SLOT_2, saves, scratch)
    async with Browser(chromium) as browser:
        tabs = []
        for new_tab in (False, True):
            page = await open_page(browser, origin, new_tab=new_tab)
            await page.send("Page.bringToFront")
            await set_input_files(page, "#open-folder", [game])
            check(await page.wait_for("tategaki.firstFrameMs", 30), "a tab did not start the game")
            tabs.append(page)
        key = await tabs[0].evaluate("tategaki.gameKey")
        path = f"/saves/{key}/{MARKS}"
        # Both tabs loaded the game before either read anything; the first
        # then reads further than the second.
        first = await read_until(tabs[0], path, 3)
        second = await read_until(tabs[1], path, 1)
        check(len(first) >= 3 and len(second) >= 1, f"the tabs did not read: {first} {second}")
        wanted = set(first) | set(second)
        kept = await tabs[1].wait_for(f"""tategakiSaves.storedFiles({key!r}).then((files) => {{
            const lines = new TextDecoder().decode((files.get({MARKS!r}) || {{ bytes: new Uint8Array() }}).bytes)
                .split('\\n').filter((line) => line.startsWith('r '));
            return {json.dumps(sorted(wanted))}.every((line) => lines.includes(line)) && lines;
        }})""", 30)
        check(kept, f"the read marks of the two tabs were not both kept: {first} and {second}")

        # A save made in a third tab, then saves imported there over it, are
        # in both games' memory at once.
        async def in_memory(label, data):
            encoded = base64.b64encode(data).decode()
            for name, page in (("first", tabs[0]), ("second", tabs[1])):
                shared = await page.wait_for(f"FS.analyzePath('/saves/{key}/save_02.txt').exists && "
                                             f"btoa(String.fromCharCode(...FS.readFile('/saves/{key}/save_02.txt'))) "
                                             f"=== {encoded!r}", 30)
                check(shared, f"the {name} tab's game does not find the {label} in another tab")

        report, third = await traced(browser, origin, SAVE_TO_SLOT_2, "#open-folder", [game], new_tab=True)
        saved = (await stored(third, key)).get("save_02.txt")
        check(saved and not saved.startswith(b"NO DATA"), f"the third tab did not save: {saved!r}")
        await in_memory("save made", saved or b"")
        await third.close()
        with open(os.path.join(saves, "save_02.txt"), "rb") as f:
            lines = f.read().split(b"\r\n")
        other = b"\r\n".join([b"2001/02/03 04:05"] + lines[1:])
        exported = os.path.join(scratch, "mygame-saves.zip")
        with zipfile.ZipFile(exported, "w") as z:
            for name in ("save_list_02.txt", "save02.bmp"):
                z.write(os.path.join(saves, name), name)
            z.writestr("save_02.txt", other)
            z.writestr("tategaki-game.json", json.dumps({"key": key, "name": "mygame"}))
        third = await open_page(browser, origin, new_tab=True)
        third.dialog_answer = True
        await set_input_files(third, "#import-saves", [exported])
        imported = await third.wait_for("tategaki.imported", 30)
        check(imported and imported["key"] == key and third.dialogs, f"the import did not take: {imported}")
        await in_memory("saves imported", other)
        for page in (*tabs, third):
            check(not page.errors, f"a tab threw: {page.errors}")
            await page.close()
    print(f"two tabs: {len(first)} and {len(second)} read marks in the tabs, {len(kept or [])} kept; "
          "a save and an import in a third tab sent to both games")


def mac_zip(path, files):
    """`files` zipped as a Mac's Finder does: inside a folder, with
    __MACOSX's resource forks and a .DS_Store."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data in files.items():
            z.writestr("mygame-saves/" + name, data)
            z.writestr("__MACOSX/mygame-saves/._" + name, b"\x00\x05\x16\x07resource fork")
        z.writestr("mygame-saves/.DS_Store", b"Bud1" + bytes(60))


async def import_case(chromium, origin, demo_game, scratch):
    game = make_game(demo_game, os.path.join(scratch, "import", "mygame"))
    downloads = os.path.join(scratch, "import-downloads")
    os.mkdir(downloads)
    async with Browser(chromium) as browser:
        # Saved into slot 2, then the first page read (a read mark).
        report, page = await traced(browser, origin, SAVE_TO_SLOT_2, "#open-folder", [game])
        await page.close()
        report, page = await traced(browser, origin, FIRST_PAGES, "#open-folder", [game])
        key = await page.evaluate("tategaki.gameKey")
        before = await stored(page, key)
        await page.close()
        page = await open_page(browser, origin)
        check(key in (await listed_keys(page) or []), f"the game is not listed: {key}")
        first = await download(page, downloads, f"document.querySelector('#known-games li[data-key=\"{key}\"] "
                                                "button:nth-of-type(2)').click()")
        await page.close()
        check(first and os.path.basename(first) == "mygame-saves.zip", f"the export: {first}")
        # A reader's browser names a second download of it so (Chromium
        # under DevTools writes over the first instead).
        second = os.path.join(downloads, "mygame-saves (1).zip")
        shutil.copy(first, second)

        page = await open_page(browser, origin)
        await set_input_files(page, "#import-saves", [second])
        imported = await page.wait_for("tategaki.imported", 30)
        check(imported and imported["key"] == key and imported["names"],
              f"the second export did not go to its game: {imported}, {await page.evaluate('tategaki.message')}")
        await page.close()
        page = await open_page(browser, origin)
        rows = await listed_keys(page)
        check(rows == [key], f"the import listed another game: {rows}")

        # The same saves, zipped on a Mac with no note of their game: slot 2
        # made at another time, and a read mark this browser has not.
        with zipfile.ZipFile(first) as z:
            files = {name: z.read(name) for name in z.namelist() if name != "tategaki-game.json"}
        lines = files["save_02.txt"].split(b"\r\n")
        files["save_02.txt"] = b"\r\n".join([b"2001/02/03 04:05"] + lines[1:])
        extra = "r 0123456789abcdef data/scene002.txt c7"
        files[MARKS] += (extra + "\n").encode()
        zipped = os.path.join(scratch, "mygame-saves (2).zip")
        mac_zip(zipped, files)
        for answer in (False, True):
            page.dialog_answer = answer
            page.dialogs.clear()
            await page.evaluate("tategaki.imported = null")
            await set_input_files(page, "#import-saves", [zipped])
            imported = await page.wait_for("tategaki.imported", 30)
            message = await page.evaluate("tategaki.message")
            check(imported and imported["key"] == key, f"the Mac's zip did not go to its game: {imported}, {message}")
            check(len(page.dialogs) == 1 and "slot 2" in page.dialogs[0], f"the reader was not asked: {page.dialogs}")
            now = await stored(page, key)
            if not answer:
                check(now == before and imported and imported.get("declined") == [2],
                      f"declined, the import changed the saves: {sorted(now)}, {imported}")
            else:
                check(now.get("save_02.txt") == files["save_02.txt"], "accepted, slot 2 was not replaced")
                check(marks_of(now.get(MARKS)) == marks_of(before.get(MARKS)) + [extra],
                      f"the read marks were not joined: {marks_of(now.get(MARKS))}")
        keys = await raw_keys(page)
        check(not [k for k in keys if "MACOSX" in k or "DS_Store" in k or "/._" in k],
              f"what a Mac adds to a zip was kept: {keys}")
        check(not page.errors, f"the page threw: {page.errors}")
        await page.close()
        # The imported mark names a script whose digest is not the game's:
        # played again, the engine forgets it and rewrites the file, and the
        # page keeps the file it wrote.
        report, page = await traced(browser, origin, FIRST_PAGES, "#open-folder", [game])
        marks = marks_of((await stored(page, key)).get(MARKS))
        check(marks == marks_of(before.get(MARKS)), f"the rewritten read marks were not kept as written: {marks}")
        await page.close()
    print(f"import: {os.path.basename(second)} and a Mac's zip went to {key}; slot 2 replaced when the reader said yes")


COUNT_MARKS_WRITTEN = """
    window.marksWritten = 0;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, key) {
        if (typeof key === 'string' && key.includes('/read-marks.txt') && value && value.bytes)
            window.marksWritten += value.bytes.length;
        return put.apply(this, arguments);
    };
"""


def long_game(demo_game, folder, waits):
    """The demo's data with a first script of `waits` page waits, and a
    trace that passes them."""
    script = "".join("あ△\r\n" for _ in range(waits)).encode("cp932")
    make_game(demo_game, folder, script)
    return folder, "".join(f"{1000 + i * 400} down left\n{1050 + i * 400} up left\n" for i in range(waits + 10))


async def marks_bytes_case(chromium, origin, demo_game, scratch, waits=60):
    game, trace = long_game(demo_game, os.path.join(scratch, "long", "mygame"), waits)
    saves = os.path.join(scratch, "native-long")
    native(game, trace, saves, scratch)
    with open(os.path.join(saves, MARKS), "rb") as f:
        native_marks = f.read()
    async with Browser(chromium) as browser:
        report, page = await traced(browser, origin, trace, "#open-folder", [game], script=COUNT_MARKS_WRITTEN)
        key = await page.evaluate("tategaki.gameKey")
        marks = (await stored(page, key)).get(MARKS) or b""
        written = await page.evaluate("window.marksWritten")
        keys = await raw_keys(page)
        await page.close()
    check(marks == native_marks, f"the read marks are not the replay's ({len(marks)} and {len(native_marks)} bytes)")
    check(len(marks_of(marks)) >= waits and written <= 2 * len(marks),
          f"{len(marks_of(marks))} read marks ({len(marks)} bytes) cost {written} bytes stored")
    check(not [k for k in keys if k.endswith(".lock")], f"a lock file was stored: {keys}")
    print(f"read marks: {len(marks_of(marks))} marks, {len(marks)} bytes, {written} bytes stored over the play")
    return written, len(marks)


class LongCacheHandler(QuietHandler):
    """As a host that lets the browser keep every file for a day."""

    def end_headers(self):
        self.send_header("Cache-Control", "public, max-age=86400")
        super().end_headers()


async def service_worker_case(chromium, web_dir, scratch):
    site = os.path.join(scratch, "site")
    shutil.copytree(web_dir, site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(LongCacheHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    kept_in = """(async () => {
        if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return false;
        const names = await caches.keys();
        if (names.length !== 1) return false;
        const css = await (await caches.open(names[0])).match('page.css');
        return css ? [names[0], await css.text()] : false;
    })()"""
    async with Browser(chromium) as browser:
        page = await Page.open(browser)
        await page.send("Page.navigate", {"url": f"{origin}/index.html"})
        kept = await page.wait_for(kept_in, 60, step=0.25)
        if check(kept, "the service worker did not keep the application"):
            # A new build: one file changed, the worker's cache renamed.
            marker = "/* the new build */\n"
            with open(os.path.join(site, "page.css"), "a") as f:
                f.write(marker)
            worker = os.path.join(site, "service-worker.js")
            with open(worker) as f:
                text = f.read()
            with open(worker, "w") as f:
                f.write(text.replace(f"'{kept[0]}'", f"'{kept[0]}-new'"))
            await page.evaluate("navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => true)")
            renewed = await page.wait_for(kept_in.replace("if (names.length !== 1)",
                                                          f"if (names.join() !== '{kept[0]}-new')"), 60, step=0.25)
            check(renewed and renewed[1].endswith(marker),
                  f"the new build's cache holds the previous build's page.css: {renewed and renewed[1][-40:]!r}")
        check(not page.errors, f"the page threw: {page.errors}")
        await page.close()
    server.shutdown()
    server.server_close()
    print("service worker: the new build's cache holds the new file, though the host let the old one be kept")


async def list_order_case(chromium, origin, demo_game, scratch):
    alpha = make_game(demo_game, os.path.join(scratch, "order", "alpha"))
    beta = make_game(demo_game, os.path.join(scratch, "order", "beta"))
    keys = []
    async with Browser(chromium) as browser:
        for game in (alpha, beta, alpha):
            page = await open_page(browser, origin)
            await set_input_files(page, "#open-folder", [game])
            check(await page.wait_for("tategaki.firstFrameMs", 30), f"{game} did not start")
            keys.append(await page.evaluate("tategaki.gameKey"))
            await page.close()
        page = await open_page(browser, origin)
        rows = await listed_keys(page)
        await page.close()
    check(rows == [keys[0], keys[1]], f"played alpha, beta, alpha: the list reads {rows}")
    print(f"list: played alpha, beta, alpha, listed {rows}")


async def main(web_dir, demo_game, cases):
    chromium = find_chromium()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    server, origin = serve(web_dir)
    all_cases = {
        "same_name": lambda scratch: same_name_case(chromium, origin, demo_game, scratch),
        "two_tabs": lambda scratch: two_tabs_case(chromium, origin, demo_game, scratch),
        "import": lambda scratch: import_case(chromium, origin, demo_game, scratch),
        "marks_bytes": lambda scratch: marks_bytes_case(chromium, origin, demo_game, scratch),
        "service_worker": lambda scratch: service_worker_case(chromium, web_dir, scratch),
        "list_order": lambda scratch: list_order_case(chromium, origin, demo_game, scratch),
    }
    for name in cases or all_cases:
        with tempfile.TemporaryDirectory() as scratch:
            await all_cases[name](scratch)
    server.shutdown()
    return 1 if failures else 0


if __name__ == "__main__":
    web_dir, own_game.replay, demo_game = sys.argv[1:4]
    sys.exit(asyncio.run(main(web_dir, demo_game, sys.argv[4:])))
