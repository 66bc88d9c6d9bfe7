"""tategaki-replay --text-stdout over the whole demo: the messages, in
order, are those worked out from the demo's script sources; --text-json
adds the script, line and page; --text-ruby=none leaves the ruby out. And
the options change nothing else: the frames shot along the way, the audio,
the state and the files written are the same byte for byte with and
without them."""

import filecmp
import json
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from demo_messages import click_trace, expected_messages  # noqa: E402

replay, game, source = sys.argv[1:4]


def run(*options):
    with tempfile.TemporaryDirectory() as scratch:
        trace = os.path.join(scratch, "clicks.txt")
        with open(trace, "w") as f:
            f.write(click_trace())
        out = subprocess.run(
            [replay, game, "--input", trace, "--quiet-ms", "3000", "--save-dir", scratch, *options],
            capture_output=True, check=True, timeout=120,
        )
    return out.stdout.decode("utf-8").splitlines()


failures = 0


def check(what, got, want):
    global failures
    if got != want:
        failures += 1
        print(f"FAIL {what}", file=sys.stderr)
        for i in range(max(len(got), len(want))):
            g = got[i] if i < len(got) else "(none)"
            w = want[i] if i < len(want) else "(none)"
            mark = "  " if g == w else "!="
            print(f"{mark} got  {g}\n   want {w}", file=sys.stderr)


want = expected_messages(source)
assert len(want) > 10, "the demo should have more than ten stretches of text"
check("plain text", run("--text-stdout"), [m[0] for m in want])
check(
    "JSON",
    [json.loads(line) for line in run("--text-stdout", "--text-json")],
    [{"text": t, "script": s, "line": ln, "page": p} for t, s, ln, p in want],
)
check("without ruby", run("--text-stdout", "--text-ruby=none"), [m[0] for m in expected_messages(source, False)])
# The annotated and emphasised 澪 of the first scene, as the rules put them.
plain = [m[0] for m in want]
assert any("幼なじみの澪《みお》だった" in m for m in plain), "the ruby of 澪"
assert any("そう言いながらも、澪は柵に" in m for m in plain), "the emphasis mark left out"


def outputs(scratch, *options):
    """Shots every 5 s of the run, the audio, the state and the saved files."""
    os.makedirs(scratch)
    trace = os.path.join(scratch, "clicks.txt")
    with open(trace, "w") as f:
        f.write(click_trace())
    saves = os.path.join(scratch, "saves")
    os.makedirs(saves)
    shots = [f"--shot={ms}:{scratch}/shot{ms}.png" for ms in range(0, 240001, 5000)]
    shots = [arg for s in shots for arg in ("--shot", s.split("=", 1)[1])]
    out = subprocess.run([replay, game, "--input", trace, "--quiet-ms", "3000", "--save-dir", saves, "--state",
                          "--audio", f"{scratch}/audio.wav", *shots, *options],
                         capture_output=True, check=True, timeout=300)
    state = [line for line in out.stdout.decode("utf-8").splitlines() if not line.startswith("{")
             and " " in line and line.split(" ")[0].isidentifier()]
    return state


with tempfile.TemporaryDirectory() as scratch:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    plain = outputs(os.path.join(scratch, "plain"))
    told = outputs(os.path.join(scratch, "told"), "--text-stdout", "--text-json", f"--text-socket={port}")
    mismatch, errors, names = [], [], []
    for folder in ("", "saves"):
        a, b = os.path.join(scratch, "plain", folder), os.path.join(scratch, "told", folder)
        here = [n for n in os.listdir(a) if os.path.isfile(os.path.join(a, n)) and n != "clicks.txt"]
        _, bad, missing = filecmp.cmpfiles(a, b, here, shallow=False)
        mismatch += bad
        errors += missing
        names += here
    if mismatch or errors or plain != told:
        failures += 1
        print(f"FAIL the text options changed the output: {mismatch} {errors}", file=sys.stderr)
    elif len(names) < 40:
        failures += 1
        print(f"FAIL too few shots compared: {names}", file=sys.stderr)
sys.exit(1 if failures else 0)
