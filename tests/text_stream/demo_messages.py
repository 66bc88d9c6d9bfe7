"""The messages the demo must send, worked out from its script sources by
the rules of the text flow: columns of 19 rows (a closing mark may hang in
a 20th), 16 columns to a page, bracket commands of 14 cells, the marks, the
annotation markup, and one message for each stretch of drawn characters,
sent when a ▲ or △ wait or a page end begins. Written from the rules, not
from tategaki's output, so the tests that use it check the engine."""

import os

COLUMNS, ROWS = 16, 20
HANGING = set("、。）」』")
LINE_END = "\n"


def script_cells(path):
    with open(path, encoding="utf-8") as f:
        # A CR LF is one cell; the sources have plain LF.
        return list(f.read().replace("\r\n", "\n"))


def ruby_of(pair, with_ruby):
    if not with_ruby or pair[0] == "*":
        return ""  # an emphasis mark has no reading
    return "".join(c for c in pair if c not in "* \u3000")


def expected_messages(source_dir, with_ruby=True):
    """[(text, script, line, page)] in the order they are sent."""
    name = "000_0001.txt"
    cells = script_cells(os.path.join(source_dir, name))
    messages = []
    cur = 0  # the cursor, from 0 for the script's first cell
    pages = 0  # pages of this script whose first slot was drawn
    state = {"text": "", "first": None, "ruby": ""}

    def cell(i):
        return cells[i] if i < len(cells) else None

    def send():
        if state["text"]:
            line = 1 + cells[: state["first"]].count(LINE_END)
            messages.append((state["text"], "data/" + name, line, pages))
        state.update(text="", first=None)

    def draw(i, col, row):
        nonlocal pages
        if col == 0 and row == 0:
            pages += 1
        if state["first"] is None:
            state["first"] = i
        state["text"] += cells[i]
        if state["ruby"]:
            state["text"] += "《" + state["ruby"] + "》"
        state["ruby"] = ""

    def command(i):
        return "".join(cells[i : i + 14])

    while True:
        # Page start: what was drawn and not waited on is dropped.
        state.update(text="", first=None, ruby="")
        jumped = None
        col = 0
        while col < COLUMNS and jumped is None:
            row = 0
            while row < ROWS:
                c = cell(cur)
                if c is None:
                    return messages  # past the script: empty cells, nothing drawn
                if c == "■":
                    row += 1  # never consumed
                elif c == "[":
                    cmd = command(cur)
                    cur += 14
                    if cmd.endswith(".txt]"):
                        jumped = cmd[1:-1]
                        break
                elif c in "▲△":
                    send()
                    cur += 1
                elif c == LINE_END:
                    cur += 1
                    break
                elif c in "●★":
                    cur += 1
                elif c == "{":
                    if row == ROWS - 1:
                        break  # the markup moves to the next column with its character
                    state["ruby"] = ruby_of(cells[cur + 1 : cur + 3], with_ruby)
                    cur += 4
                elif row < ROWS - 1:
                    draw(cur, col, row)
                    cur += 1
                    row += 1
                else:
                    if c in HANGING:
                        draw(cur, col, row)
                        cur += 1
                    row += 1
            if jumped is None:
                col += 1
        if jumped is None:
            # Page end: the page wait, then the cells of the boundary.
            send()
            if cell(cur) == "■":
                return messages  # every later page is empty
            while True:
                c = cell(cur)
                if c == "[":
                    cmd = command(cur)
                    cur += 14
                    if cmd.endswith(".txt]"):
                        jumped = cmd[1:-1]
                        break
                elif c in ("▲", "●", "★"):
                    cur += 1
                elif c == LINE_END:
                    cur += 1
                    break
                else:
                    break
        if jumped is not None:
            name = jumped
            cells = script_cells(os.path.join(source_dir, name))
            cur, pages = 0, 0


def click_trace(clicks=40, every_ms=6000):
    """A left click every `every_ms`: more than the demo has waits, each far
    enough from the last for the text and fades between them."""
    lines = ["# clicks through the whole demo"]
    for i in range(1, clicks + 1):
        lines += [f"{i * every_ms} down left", f"{i * every_ms + 80} up left"]
    return "\n".join(lines) + "\n"
