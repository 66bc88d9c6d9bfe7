"""Makes the game of the kanji-page benchmarks in DIR: the demo's
interface pictures (from DEMO_DATA), text speed 30, a page of one
character that waits for a click, then a page of 16 columns of 19
different kanji (Shift-JIS from 0x889F on) that no font cache has seen.

usage: kanji_game.py DEMO_DATA DIR
"""

import glob
import os
import shutil
import sys


def make(demo_data, directory):
    shutil.copytree(demo_data, os.path.join(directory, "data"))
    for script in glob.glob(os.path.join(directory, "data", "*.txt")):
        os.remove(script)
    with open(os.path.join(directory, "config.txt"), "wb") as f:
        f.write(b"30\r\n0\r\n")
    page = bytearray("あ△\r\n".encode("cp932"))
    lead, trail, count = 0x88, 0x9F, 0
    while count < 304:
        if trail > 0xFC:
            lead, trail = lead + 1, 0x40
        if trail != 0x7F:
            page += bytes([lead, trail])
            count += 1
        trail += 1
    page += "△".encode("cp932")
    with open(os.path.join(directory, "data", "000_0001.txt"), "wb") as f:
        f.write(bytes(page))


if __name__ == "__main__":
    make(sys.argv[1], sys.argv[2])
