"""The reader's own game in the page (headless Chromium over DevTools),
against tategaki-replay on the same files:

- a game folder given to the page's folder input plays a trace that saves
  into slot 2 with the same frames and state as the replay with --save-dir;
  the page's stored save (its text and its thumbnail) is the replay's, byte
  for byte; a later visit (the same browser) loads slot 2 into the same
  state as the replay;
- "Export saves" downloads the replay's save folder as a zip; imported into
  a fresh browser, the save loads there the same way;
- the same game as a zip, and with its data in a data.dxa under a foreign
  key, plays as the replay plays the folder;
- a folder that is no game and a damaged zip are named in the page's
  messages;
- the text pane holds the demo's first messages as worked out from its
  script, and shows only when chosen; chosen, copy and speech are given
  each message, and the voice is cut off when the reader moves on;
- with the browser's storage quota full, the save is refused, said so on
  the page, and not left in the game's save place;
- in a browser whose first language is Japanese, the page and the engine
  speak Japanese (the catalogue's translations of what they say in
  English elsewhere).

usage: own_game_test.py WEB_DIR REPLAY PACK DEMO_GAME DEMO_SOURCE
"""

import asyncio
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "text_stream"))
from demo_messages import expected_messages  # noqa: E402
from devtools import Browser, find_chromium, press, serve, set_input_files  # noqa: E402
import own_game  # noqa: E402
from own_game import (FIRST_PAGES, LOAD_SLOT_2, SAVE_TO_SLOT_2, check, download, failures, folder_files,  # noqa: E402
                      native, open_page, same_run, stored, traced)

web_dir, replay, pack, demo_game, demo_source = sys.argv[1:6]
own_game.replay = replay

async def saves_cases(chromium, origin, game, scratch):
    saves = os.path.join(scratch, "native-saves")
    saved = native(game, SAVE_TO_SLOT_2, saves, scratch)
    loaded = native(game, LOAD_SLOT_2, saves, scratch)
    kept = folder_files(saves)
    async with Browser(chromium) as browser:
        report, page = await traced(browser, origin, SAVE_TO_SLOT_2, "#open-folder", [game])
        same_run("folder, saving", report, saved)
        key = await page.evaluate("tategaki.gameKey")
        check(key and key.startswith("mygame-"), f"the game is not kept under its name and digest: {key}")
        files = await stored(page, key)
        check(files.get("save02.bmp") == kept["save02.bmp"] and files.get("save_02.txt") == kept["save_02.txt"],
              f"the stored slot 2 is not the replay's: {sorted(files)}")
        await page.close()
        report, page = await traced(browser, origin, LOAD_SLOT_2, "#open-folder", [game])
        same_run("folder, loading slot 2 on a later visit", report, loaded)
        await page.close()
        print("folder: saved into slot 2 and loaded on a later visit, as the replay; the stored thumbnail is its own")

        page = await open_page(browser, origin)
        downloads = os.path.join(scratch, "downloads")
        os.mkdir(downloads)
        # The list is filled after the chooser shows: its row is clicked once there.
        row = f"#known-games li[data-key=\"{key}\"]"
        check(await page.wait_for(f"document.querySelector({row!r}) !== null", 30), f"the game is not listed: {key}")
        exported = await download(page, downloads, f"document.querySelector('{row} button:nth-of-type(2)').click()")
        await page.close()
    if not check(exported and os.path.basename(exported) == "mygame-saves.zip", f"no export: {exported}"):
        return
    with zipfile.ZipFile(exported) as z:
        inside = {name: z.read(name) for name in z.namelist()}
    note = json.loads(inside.pop("tategaki-game.json", b"null"))
    check(inside == kept, f"the export is not the replay's save folder: {sorted(inside)} and {sorted(kept)}")
    check(note and note["key"] == key and note["name"] == "mygame", f"the export does not name its game: {note}")
    print(f"export: {os.path.basename(exported)} holds the replay's save folder ({len(inside)} files)")

    async with Browser(chromium) as fresh:
        page = await open_page(fresh, origin)
        await set_input_files(page, "#import-saves", [exported])
        imported = await page.wait_for("tategaki.imported", 10)
        check(imported and imported["key"] == key, f"the import did not take: {imported} "
                                                        f"{await page.evaluate('tategaki.message')}")
        await page.close()
        report, page = await traced(fresh, origin, LOAD_SLOT_2, "#open-folder", [game])
        same_run("imported into a fresh browser, loading slot 2", report, loaded)
        await page.close()
    print("import: in a fresh browser the imported save loads as the replay's")


async def play_case(browser, origin, game):
    """Played as a reader plays it: chosen, it shows its first frame, and
    the next visit lists it by the title the game gives its window."""
    page = await open_page(browser, origin)
    await set_input_files(page, "#open-folder", [game])
    shown = await page.wait_for("tategaki.firstFrameMs && tategaki.firstFrameMs - tategaki.chosenMs", 30)
    check(shown, f"the game chosen never showed a frame: {await page.evaluate('tategaki.error || tategaki.phase')}")
    title = await page.wait_for("document.title.includes('かざぐるま') && document.title", 30)
    await asyncio.sleep(0.5)  # the title is stored as it changes
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    page = await open_page(browser, origin)
    listed = await page.wait_for("tategaki.listed", 10)
    check(title and listed and title in listed, f"the game is not listed by its title {title!r}: {listed}")
    await page.close()
    print(f"play: the first frame {shown:.0f} ms after the folder was chosen; listed as {title!r}")


async def archive_cases(browser, origin, game, scratch):
    # The game as a zip of its folder (compressed), and as a folder whose
    # data is in a data.dxa scrambled with a foreign key.
    zipped = os.path.join(scratch, "mygame.zip")
    with zipfile.ZipFile(zipped, "w", zipfile.ZIP_DEFLATED) as z:
        for root, _, files in os.walk(game):
            for name in files:
                path = os.path.join(root, name)
                z.write(path, "かざぐるま/" + os.path.relpath(path, game))
    packed = os.path.join(scratch, "packed")
    os.mkdir(packed)
    subprocess.run([pack, "pack", "--key", "5a17c3e8019bd24c7f3e6a90", os.path.join(game, "data"),
                    os.path.join(packed, "data.dxa")], check=True, stdout=subprocess.DEVNULL)
    for label, selector, path, native_game in (("zip", "#open-zip", zipped, game),
                                              ("data.dxa under a foreign key", "#open-folder", packed, packed)):
        expected = native(native_game, FIRST_PAGES, os.path.join(scratch, "saves-" + label.split()[0]), scratch)
        report, page = await traced(browser, origin, FIRST_PAGES, selector, [path])
        same_run(label, report, expected)
        await page.close()
        print(f"{label}: plays as the replay plays it")


async def bad_input_cases(browser, origin, scratch):
    not_game = os.path.join(scratch, "notagame")
    os.mkdir(not_game)
    with open(os.path.join(not_game, "readme.txt"), "w") as f:
        f.write("not a game\n")
    page = await open_page(browser, origin)
    await set_input_files(page, "#open-folder", [not_game])
    error = await page.wait_for("tategaki.error", 30)
    check(error and "000_0001.txt" in error and "notagame" in error, f"a folder that is no game: {error!r}")
    await page.close()
    broken = os.path.join(scratch, "broken.zip")
    with open(broken, "wb") as f:
        f.write(b"PK\x03\x04" + bytes(range(256)) * 8)
    page = await open_page(browser, origin)
    await set_input_files(page, "#open-zip", [broken])
    message = await page.wait_for("tategaki.message", 30)
    check(message and "broken.zip" in message and await page.evaluate("tategaki.phase") == "waiting",
          f"a damaged zip: {message!r}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    print(f"bad input: {error!r}; {message!r}")


async def text_pane_case(browser, origin):
    """The pane holds the demo's first messages; with copy and speech on,
    each goes to the clipboard and to the browser's voice (stand-ins that
    record what they are given: headless Chromium has neither), and the
    voice is cut off when the reader moves on."""
    messages = [text for text, *_ in expected_messages(demo_source)]
    want = [re.sub("[《》]", "", text) for text in messages]
    spoken = [re.sub(".《([^》]*)》", r"\1", text) for text in messages]
    copied = [re.sub("《[^》]*》", "", text) for text in messages]
    page = await open_page(browser, origin)
    check(await page.evaluate("document.getElementById('text-pane').hidden"), "the text pane shows unasked")
    await page.send("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.heard = {spoken: [], cancels: 0, copied: []};
        speechSynthesis.speak = (u) => heard.spoken.push([u.text, u.lang]);
        speechSynthesis.cancel = () => { heard.cancels++; };
        Object.defineProperty(navigator, 'clipboard', {value: {writeText: async (t) => { heard.copied.push(t); }}});
    """})
    await page.evaluate("localStorage.setItem('tategaki-options', JSON.stringify({pane: true, copy: true, speech: true}))")
    await page.send("Page.reload")
    await asyncio.sleep(0.5)
    await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60)
    await press(page, 300, 300)
    # A click at each wait passes it (one while the text is still drawn
    # shows the rest at once).
    got = []
    for _ in range(30):
        got = await page.evaluate("[...document.querySelectorAll('#text-list .text')].map((t) => t.textContent)")
        if len(got) >= 2:
            break
        await asyncio.sleep(1)
        await press(page, 300, 300)
    check(got[:2] == want[:2], f"the text pane holds {got[:2]}, not {want[:2]}")
    rubies = await page.evaluate("document.querySelectorAll('#text-list ruby rt').length")
    heard = await page.evaluate("heard")
    check([text for text, _ in heard["spoken"][:2]] == spoken[:2] and heard["spoken"][0][1] == "ja-JP",
          f"the voice was given {heard['spoken'][:2]}, not {spoken[:2]}")
    check(heard["cancels"] >= 1, "the voice was not cut off when the reader moved on")
    check(heard["copied"][:2] == copied[:2], f"the clipboard was given {heard['copied'][:2]}")
    check(not page.errors, f"the page threw: {page.errors}")
    await page.close()
    print(f"text pane: the demo's first two messages ({rubies} readings as ruby), spoken in Japanese and copied")


async def quota_case(chromium, origin, game):
    async with Browser(chromium) as browser:
        report, page = await traced(browser, origin, SAVE_TO_SLOT_2, "#open-folder", [game], quota=1024)
        notices = await page.evaluate("tategaki.notices")
        key = await page.evaluate("tategaki.gameKey")
        left = await page.evaluate(f"FS.analyzePath('/saves/{key}/save02.bmp').exists")
        files = await stored(page, key)
        check(notices and "was not kept" in notices[0], f"no message for the full quota: {notices}")
        check(not left and "save02.bmp" not in files, f"the refused save stayed: in memory {left}, stored {sorted(files)}")
        await page.close()
    print(f"quota: {notices[0].splitlines()[-1] if notices else None}")


async def japanese_case(chromium, origin, scratch):
    async with Browser(chromium, extra=["--lang=ja", "--accept-lang=ja"]) as browser:
        page = await open_page(browser, origin)
        hint = await page.evaluate("document.getElementById('plate').textContent")
        await set_input_files(page, "#open-folder", [os.path.join(scratch, "notagame")])
        error = await page.wait_for("tategaki.error", 30)
        await page.close()
    check("タップかクリック、またはキーで始まります" in hint and "Tap, click" not in hint,
          f"the hint is not in Japanese: {hint!r}")
    check(error and error.startswith("/games/notagame に data/000_0001.txt がありません"),
          f"the engine's message is not in Japanese: {error!r}")
    print(f"Japanese: the hint and the engine's message ({error!r})")


async def main():
    chromium = find_chromium()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    server, origin = serve(web_dir)
    with tempfile.TemporaryDirectory() as scratch:
        game = os.path.join(scratch, "mygame")
        shutil.copytree(os.path.join(demo_game, "data"), os.path.join(game, "data"))
        await saves_cases(chromium, origin, game, scratch)
        async with Browser(chromium) as browser:
            played = os.path.join(scratch, "played")
            shutil.copytree(game, played)
            await play_case(browser, origin, played)
            await archive_cases(browser, origin, game, scratch)
            await bad_input_cases(browser, origin, scratch)
            await text_pane_case(browser, origin)
        await japanese_case(chromium, origin, scratch)
        await quota_case(chromium, origin, game)
    server.shutdown()
    return 1 if failures else 0


sys.exit(asyncio.run(main()))
