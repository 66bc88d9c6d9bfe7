"""README.md and README.ja.md tell the same: the same options, and the same
commands in their code blocks (comments aside, which are translated), and
each links to the other.

usage: readme_parity_test.py SOURCE_DIR
"""

import re
import sys

source = sys.argv[1]


def read(name):
    with open(f"{source}/{name}", encoding="utf-8") as f:
        return f.read()


def options(text):
    return set(re.findall(r"--[a-z][a-z0-9-]*", text))


def commands(text):
    lines = []
    for block in re.findall(r"^```[a-z]*\n(.*?)^```", text, re.S | re.M):
        for line in block.splitlines():
            line = re.sub(r"\s+#.*$", "", line).rstrip()
            if line and not line.startswith("#"):
                lines.append(line)
    return lines


english, japanese = read("README.md"), read("README.ja.md")
failures = []
if options(english) != options(japanese):
    failures.append(f"options only in README.md: {sorted(options(english) - options(japanese))}; "
                    f"only in README.ja.md: {sorted(options(japanese) - options(english))}")
if commands(english) != commands(japanese):
    only = [c for c in commands(english) if c not in commands(japanese)]
    extra = [c for c in commands(japanese) if c not in commands(english)]
    failures.append(f"commands differ: only in README.md {only}; only in README.ja.md {extra}")
if "(README.ja.md)" not in english or "(README.md)" not in japanese:
    failures.append("the two READMEs do not link to each other")
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(options(english))} options and {len(commands(english))} command lines in both")
sys.exit(1 if failures else 0)
