"""The four programs speak the reader's language: under ja_JP.UTF-8 (the
build tree's own locale, through LOCPATH: no root needed) their --help and
three of their errors each (a missing game folder, a bad option, an
archive that cannot be read) come out in Japanese, under C.UTF-8 in
English. What each should say is read from the compiled catalogue with
Python's own gettext, and found in the output piece by piece (the pieces
between the printf directives, in order).

usage: locale_test.py BUILD_DIR (holding apps/, locale/ and locales/)
"""

import gettext
import os
import re
import subprocess
import sys
import tempfile

build = sys.argv[1]
catalogue = gettext.translation("tategaki", localedir=os.path.join(build, "locale"), languages=["ja"])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def run(program, args, language):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
    if language == "ja":
        env.update(LOCPATH=os.path.join(build, "locales"), LANG="ja_JP.UTF-8")
    else:
        env.update(LC_ALL="C.UTF-8")
    result = subprocess.run([os.path.join(build, "apps", program), *args], capture_output=True, env=env,
                            timeout=60)
    return result.stdout.decode() + result.stderr.decode()


def pieces(message):
    """The fixed text of a printf format, in order."""
    return [piece for piece in re.split(r"%(?:\d+\$)?[-0-9.]*(?:l|ll|z)?[sdufx]", message) if piece.strip()]


def says(output, message):
    at = 0
    for piece in pieces(message):
        found = output.find(piece, at)
        if found < 0:
            return False
        at = found + len(piece)
    return True


with tempfile.TemporaryDirectory() as scratch:
    broken = os.path.join(scratch, "broken")
    os.makedirs(broken)
    with open(os.path.join(broken, "data.dxa"), "wb") as f:
        f.write(bytes(range(256)) * 40)
    trace = os.path.join(scratch, "trace.txt")
    open(trace, "w").close()
    missing = os.path.join(scratch, "no", "such", "folder")
    # Each program: its help's first message, and for each error the
    # command and the message it should give.
    cases = {
        "tategaki": ("Usage: tategaki [OPTION]", [
            ([missing], "%s does not exist"),
            (["--window-scale", "9"], "--window-scale takes 1 to 8"),
            ([broken], "no data/000_0001.txt in %s (loose, or in data.dxa)"),
        ]),
        "tategaki-replay": ("Usage: tategaki-replay GAME_DIR", [
            ([missing, "--input", trace], "cannot enter the game directory %s: %s"),
            ([broken, "--input", trace, "--look-ahead", "maybe"], "%s got \"%s\"; it takes %s"),
            ([broken, "--input", trace], "no data/000_0001.txt in %s (loose, or in data.dxa)"),
        ]),
        "tategaki-check": ("Usage: tategaki-check", [
            ([missing], "no such directory: %s"),
            (["--fast", broken], "unexpected argument %s"),
            ([broken], "the first script is missing: the game cannot start"),
        ]),
        "tategaki-pack": ("Usage: tategaki-pack pack", [
            (["list", missing], "not a readable archive: %s"),
            (["pack", "--level", "9", broken, os.path.join(scratch, "out.dxa")],
             "--level takes a level from 1 (fastest) to 4 (smallest), not %s"),
            (["list", os.path.join(broken, "data.dxa")], "not a readable archive: %s"),
        ]),
    }
    for program, (usage_start, errors) in cases.items():
        usage = next((m for m in catalogue._catalog if isinstance(m, str) and m.startswith(usage_start)), None)
        if not usage:
            check(False, f"{program}: no help in the catalogue")
            continue
        english, japanese = run(program, ["--help"], "C"), run(program, ["--help"], "ja")
        check(english.startswith(usage), f"{program} --help under C.UTF-8 is not the English help")
        check(japanese.startswith(catalogue.gettext(usage)) and japanese != english,
              f"{program} --help under ja_JP.UTF-8 is not the Japanese help: {japanese[:80]!r}")
        for args, message in errors:
            english, japanese = run(program, args, "C"), run(program, args, "ja")
            translated = catalogue.gettext(message)
            check(translated != message, f"{message!r} has no Japanese")
            check(says(english, message), f"{program} {args[:2]}: {english!r} does not say {message!r}")
            check(says(japanese, translated), f"{program} {args[:2]}: {japanese!r} does not say {translated!r}")
        print(f"{program}: --help and {len(errors)} errors in Japanese and in English")

sys.exit(1 if failures else 0)
