"""The page's start screen and its text pane in headless Chromium, on the
screens of phones (Emulation.setDeviceMetricsOverride) and of a desktop:

- layout: at each size of the table, held either way, with and without
  games played before, the hint and every button and option of the start
  are on the page, clear of a notch, and not covered; the games' own
  buttons can be scrolled into view in their list;
- start: a tap or click anywhere that is not a control (the plate's hint,
  its small print, its margin, the page around it) or a key plays the
  demo, as the hint says, a tap also where the browser makes no click of
  it; a click on a button, an option, its label or the list of games, a
  finger drawn across the plate to scroll it, or Tab, does not;
- text pane: past its 300 passages, the newest one is still shown, at the
  pane's end and in view (clear of a notch), and the oldest have left.

usage: start_screen_test.py WEB_DIR [--case layout|start|pane] [--shots DIR]
"""

import argparse
import asyncio
import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from devtools import Browser, Page, find_chromium, press, serve  # noqa: E402

arguments = argparse.ArgumentParser()
arguments.add_argument("web_dir")
arguments.add_argument("--case", choices=("layout", "start", "pane"), action="append")
arguments.add_argument("--shots", help="a folder for a screenshot of each layout, to look at")
options = arguments.parse_args()
failures = []

# (width, height, a phone, the edges it covers): phones held sideways 320
# to 430 pixels high, the same held upright, one with its notch and home
# bar over the page (which asks for the whole screen), and a desktop window.
NOTCHED_SIDEWAYS = {"left": 44, "right": 44, "top": 0, "bottom": 21}
NOTCHED_UPRIGHT = {"left": 0, "right": 0, "top": 47, "bottom": 34}
VIEWPORTS = [(844, 390, True, None), (667, 375, True, None), (568, 320, True, None), (932, 430, True, None),
             (812, 375, True, NOTCHED_SIDEWAYS), (390, 844, True, None), (390, 844, True, NOTCHED_UPRIGHT),
             (320, 568, True, None), (1280, 800, False, None)]
PLAYED_BEFORE = 6
PANE_KEEPS = 300


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


async def open_start(browser, origin, viewport=(1280, 800, False, None), played_before=0, prelude=""):
    """A page at its start screen, at this size, with this many games
    listed as played before."""
    width, height, phone, covered = viewport
    page = await Page.open(browser)
    await page.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "mobile": phone,
                                                            "deviceScaleFactor": 3 if phone else 1})
    if covered:
        await page.send("Emulation.setSafeAreaInsetsOverride", {"insets": covered})
    await page.send("Emulation.setTouchEmulationEnabled", {"enabled": phone})
    # Buttons that open a file chooser open none; downloads go nowhere.
    await page.send("Page.setInterceptFileChooserDialog", {"enabled": True})
    await page.send("Page.setDownloadBehavior", {"behavior": "deny"})
    if prelude:
        await page.send("Page.addScriptToEvaluateOnNewDocument", {"source": prelude})
    await page.send("Page.navigate", {"url": f"{origin}/index.html"})
    await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60)
    # The games played before: exactly these (a start in an earlier case
    # added the demo).
    await page.evaluate(f"""(async () => {{
        const db = await new Promise((resolve, reject) => {{
            const opening = indexedDB.open('tategaki-games', 1);
            opening.onsuccess = () => resolve(opening.result);
            opening.onerror = () => reject(opening.error);
        }});
        await new Promise((resolve, reject) => {{
            const clearing = db.transaction('games', 'readwrite').objectStore('games').clear();
            clearing.onsuccess = resolve;
            clearing.onerror = () => reject(clearing.error);
        }});
        db.close();
        for (let i = 0; i < {played_before}; i++)
            await tategakiKnownGames.remember({{key: 'game' + i, title: 'ゲーム ' + i, kind: 'folder'}});
    }})()""")
    await page.send("Page.reload")
    await asyncio.sleep(0.3)
    listed = await page.wait_for("window.tategaki && tategaki.phase === 'waiting' && tategaki.listed && "
                                 "{games: tategaki.listed}", 60)
    listed = listed and listed["games"]
    check(listed is not None and len(listed) == played_before,
          f"{width}x{height}: the games listed are {listed}, not {played_before}")
    return page


# What is out of reach: the hint and each control of the start (and the
# fullscreen button) that is not wholly on the page clear of the edges the
# phone covers, or is covered there (the hit at its centre is not it), once
# scrolled into view as a reader would scroll the list of games (or the
# plate, where even that does not fit).
UNREACHABLE = """((covered) => {
    const out = [];
    const plate = document.getElementById('plate');
    const inView = (box) => box.width > 0 && box.height > 0 && box.left >= covered.left &&
                            box.top >= covered.top && box.right <= innerWidth - covered.right &&
                            box.bottom <= innerHeight - covered.bottom;
    const hits = (box, element) => {
        const hit = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        return hit && (hit === element || element.contains(hit));
    };
    const where = (box) => [box.left, box.top, box.right, box.bottom].map(Math.round).join(',');
    const range = document.createRange();
    range.selectNodeContents(plate.firstChild);
    const hint = range.getBoundingClientRect();
    if (plate.hidden || !inView(hint) || !hits(hint, plate)) out.push('the hint at ' + where(hint));
    const plateBox = where(plate.getBoundingClientRect());
    const scrolls = plate.scrollHeight > plate.clientHeight;
    const controls = [...plate.querySelectorAll('button, .options label, .options input'),
                      document.getElementById('fullscreen')];
    for (const control of controls) {
        control.scrollIntoView({block: 'nearest', inline: 'nearest'});
        const box = control.getBoundingClientRect();
        if (!inView(box) || !hits(box, control))
            out.push((control.id || control.textContent.trim()) + ' at ' + where(box));
    }
    return {out: out, controls: controls.length, plate: plateBox, scrolls: scrolls};
})"""


async def layout_case(browser, origin):
    for viewport in VIEWPORTS:
        width, height, _, covered = viewport
        for played_before in (0, PLAYED_BEFORE):
            label = f"{width}x{height}{' with a notch' if covered else ''}, {played_before} games played before"
            page = await open_start(browser, origin, viewport, played_before)
            if options.shots:
                shot = await page.send("Page.captureScreenshot", {"format": "png"})
                name = f"start-{width}x{height}{'-notch' if covered else ''}-{played_before}.png"
                with open(os.path.join(options.shots, name), "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
            clear = covered or {"left": 0, "right": 0, "top": 0, "bottom": 0}
            seen = await page.evaluate(f"{UNREACHABLE}({json.dumps(clear)})")
            want = 3 + 2 * 3 + 3 * played_before + 1  # the fullscreen button too
            check(seen["controls"] == want, f"{label}: {seen['controls']} controls, not {want}")
            fits = check(not seen["out"], f"{label}: out of reach: {seen['out']} (the plate at {seen['plate']})")
            # Without a list to scroll, the start fits the page.
            fits &= check(bool(played_before) or not seen["scrolls"], f"{label}: the plate scrolls")
            check(not page.errors, f"{label}: the page threw: {page.errors}")
            await page.close()
            if fits:
                print(f"layout: {label}: the hint and {seen['controls']} controls in reach, "
                      f"the plate at {seen['plate']}{' (scrolls)' if seen['scrolls'] else ''}")


HEARD = """window.heard = 0;
addEventListener('click', () => { heard++; });
addEventListener('keydown', () => { heard++; });
addEventListener('pointerup', () => { heard++; });
addEventListener('pointercancel', () => { heard++; });"""
# A browser that makes no click of a tap on a page's plain parts, as Safari
# on a phone: the page never sees one.
NO_CLICK_OF_A_TAP = """addEventListener('click', (event) => {
    if (event.pointerType !== 'mouse') event.stopImmediatePropagation();
}, true);"""

STARTED = "document.getElementById('plate').hidden && tategaki.phase !== 'waiting' && tategaki.phase"


def centre_of(selector, where="centre"):
    """JavaScript for a point of `selector`: its centre, or a spot in the
    plate's margin (below the chooser, inside the plate's padding)."""
    if where == "margin":
        return f"""(() => {{ const box = document.querySelector({selector!r}).getBoundingClientRect();
                    return [box.left + 6, box.bottom - 6]; }})()"""
    if where == "text":
        return f"""(() => {{ const range = document.createRange();
                    range.selectNodeContents(document.querySelector({selector!r}).firstChild);
                    const box = range.getBoundingClientRect();
                    return [(box.left + box.right) / 2, (box.top + box.bottom) / 2]; }})()"""
    return f"""(() => {{ const box = document.querySelector({selector!r}).getBoundingClientRect();
                return [(box.left + box.right) / 2, (box.top + box.bottom) / 2]; }})()"""


async def tap(page, x, y):
    await page.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    await page.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


async def swipe(page, x, y):
    """A finger put down at (x, y) and drawn 150 pixels down, as to scroll."""
    await page.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    for step in range(1, 11):
        await page.send("Input.dispatchTouchEvent", {"type": "touchMove",
                                                     "touchPoints": [{"x": x, "y": y + 15 * step}]})
    await page.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


async def key(page, name, code, key_code):
    for kind in ("keyDown", "keyUp"):
        await page.send("Input.dispatchKeyEvent", {"type": kind, "key": name, "code": code,
                                                   "windowsVirtualKeyCode": key_code,
                                                   "nativeVirtualKeyCode": key_code})


# (what, the screen, how, where, starts)
PHONE, DESKTOP = (844, 390, True, None), (1280, 800, False, None)
START_CASES = [
    ("a tap on the hint", PHONE, "tap", ("#plate", "text"), True),
    ("a tap on the small print", PHONE, "tap", ("#chooser .aside", "centre"), True),
    ("a tap where a tap makes no click", PHONE, "tap-no-click", ("#chooser .aside", "centre"), True),
    ("a click on the hint", DESKTOP, "click", ("#plate", "text"), True),
    ("a click on the small print", DESKTOP, "click", ("#chooser .aside", "centre"), True),
    ("a click in the plate's margin", DESKTOP, "click", ("#plate", "margin"), True),
    ("a tap beside the plate", PHONE, "tap", ("#canvas", "margin"), True),
    ("a key", DESKTOP, "key", ("KeyA", "a", 65), True),
    ("a tap on a button", PHONE, "tap", ("#import-any", "centre"), False),
    ("a click on a button", DESKTOP, "click", ("#import-any", "centre"), False),
    ("a click on an option", DESKTOP, "click", ("#option-pane", "centre"), False),
    ("a tap on an option's label", PHONE, "tap", ("label:has(#option-copy) small", "centre"), False),
    ("a click on an option's label", DESKTOP, "click", ("label:has(#option-speech) small", "centre"), False),
    ("a click on the list of games", DESKTOP, "click", ("#known-games .title", "centre"), False),
    ("a tap on the list of games", PHONE, "tap", ("#known-games .title", "centre"), False),
    ("a finger drawn down the plate from its hint", PHONE, "swipe", ("#plate", "text"), False),
    ("a click on the fullscreen button", DESKTOP, "click", ("#fullscreen", "centre"), False),
    ("Tab, to reach the controls", DESKTOP, "key", ("Tab", "Tab", 9), False),
]


async def start_case(browser, origin):
    for what, viewport, how, where, starts in START_CASES:
        prelude = HEARD + (NO_CLICK_OF_A_TAP if how == "tap-no-click" else "")
        page = await open_start(browser, origin, viewport, played_before=1, prelude=prelude)
        if how == "key":
            await key(page, where[1], where[0], where[2])
        else:
            x, y = await page.evaluate(centre_of(*where))
            gesture = {"tap": tap, "tap-no-click": tap, "swipe": swipe, "click": press}[how]
            await gesture(page, x, y)
        if starts:
            started = check(await page.wait_for(STARTED, 30), f"{what}: the demo did not start")
        else:
            # The page has heard the click or key (its own listener comes
            # after the start's): what it did with it is done.
            check(await page.wait_for("heard", 10), f"{what}: the page never heard it")
            phase = await page.evaluate("tategaki.phase")
            started = await page.evaluate("document.getElementById('plate').hidden")
            check(phase == "waiting" and not started, f"{what}: the demo started ({phase})")
        check(not page.errors, f"{what}: the page threw: {page.errors}")
        await page.evaluate("localStorage.removeItem('tategaki-options')")
        await page.close()
        if bool(started) == starts:
            print(f"start: {what}: {'starts the demo' if starts else 'does not start it'}")


async def pane_case(browser, origin):
    """Passages handed to the pane as the engine hands them, once the demo
    plays with the pane on: 310 of them, each long enough to fill the
    pane's width, beside the canvas on a wide page and below it on a tall
    one, and clear of a phone's notch and home bar."""
    filler = "風の話は続く。" * 6
    for viewport in ((1280, 800, False, None), (390, 844, True, None), (844, 390, True, None),
                     (812, 375, True, NOTCHED_SIDEWAYS), (390, 844, True, NOTCHED_UPRIGHT)):
        width, height, _, covered = viewport
        clear = covered or {"left": 0, "right": 0, "top": 0, "bottom": 0}
        page = await open_start(browser, origin, viewport)
        await page.evaluate("localStorage.setItem('tategaki-options', JSON.stringify({pane: true}))")
        await page.send("Page.reload")
        await asyncio.sleep(0.3)
        await page.wait_for("window.tategaki && tategaki.phase === 'waiting'", 60)
        await key(page, "a", "KeyA", 65)
        check(await page.wait_for(STARTED, 30), f"{width}x{height}: the demo did not start")
        # All at once, so that none of the demo's own comes between them.
        seen = await page.evaluate(f"""((covered) => {{
            for (let i = 1; i <= {PANE_KEEPS + 10}; i++)
                tategakiTextPane.shown({{script: 'test', line: i, text: '第' + i + '段《だん》{filler}'}},
                                       '第' + i + 'だん{filler}');
            const pane = document.getElementById('text-pane');
            const items = [...document.querySelectorAll('#text-list li')];
            const last = items[items.length - 1];
            const box = last.querySelector('.text').getBoundingClientRect();
            const paneBox = pane.getBoundingClientRect();
            const hit = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
            return {{count: items.length, first: items[0].querySelector('.text').textContent,
                     last: last.querySelector('.text').textContent,
                     inPane: box.top >= paneBox.top && box.bottom <= paneBox.bottom + 1,
                     clear: box.left >= covered.left && box.right <= innerWidth - covered.right &&
                            box.top >= covered.top && box.bottom <= innerHeight - covered.bottom,
                     hit: !!hit && last.contains(hit)}};
        }})({json.dumps(clear)})""")
        label = f"{width}x{height}{' with a notch' if covered else ''}"
        held = check(seen["count"] == PANE_KEEPS, f"{label}: the pane holds {seen['count']} passages")
        want = ("第11段だん" + filler, f"第{PANE_KEEPS + 10}段だん" + filler)
        held &= check((seen["first"], seen["last"]) == want,
                      f"{label}: the pane runs from {seen['first']!r} to {seen['last']!r}")
        held &= check(seen["inPane"] and seen["hit"] and seen["clear"],
                      f"{label}: the newest passage is out of sight: {seen}")
        check(not page.errors, f"{label}: the page threw: {page.errors}")
        await page.evaluate("localStorage.removeItem('tategaki-options')")
        await page.close()
        if held:
            print(f"pane: {label}: {PANE_KEEPS + 10} passages shown, the pane holds the last {seen['count']}, "
                  f"the newest in view")


async def main():
    chromium = find_chromium()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    server, origin = serve(options.web_dir)
    cases = options.case or ["layout", "start", "pane"]
    async with Browser(chromium) as browser:
        if "layout" in cases:
            await layout_case(browser, origin)
        if "start" in cases:
            await start_case(browser, origin)
        if "pane" in cases:
            await pane_case(browser, origin)
    server.shutdown()
    return 1 if failures else 0


sys.exit(asyncio.run(main()))
