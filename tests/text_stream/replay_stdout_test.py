"""tategaki-replay --text-stdout over the whole demo: the messages, in
order, are those worked out from the demo's script sources; --text-json
adds the script, line and page; --text-ruby=none leaves the ruby out."""

import json
import os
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
sys.exit(1 if failures else 0)
