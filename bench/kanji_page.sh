#!/bin/sh
# A page of 304 kanji no font cache has seen, at text speed 30, after a
# page that waits for a click: the frame the page appears in, with the
# look-ahead on and off, five runs each. The demo game lends its interface
# pictures.
#   sh bench/kanji_page.sh [BUILD_DIR]     (default build/release)
set -eu
build=${1:-build/release}
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
cp -r "$build/demo/game/." "$game/"
rm -f "$game/data/"*.txt "$game/config.txt"
printf '30\r\n0\r\n' > "$game/config.txt"
# Page one: one character and a page wait. Page two: 16 columns of 19
# different kanji (Shift-JIS from 0x889F on), then a page wait.
python3 - "$game/data/000_0001.txt" <<'PY'
import sys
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
open(sys.argv[1], "wb").write(bytes(page))
PY
trace=$game/trace.txt
printf '1000 down left\n1080 up left\n' > "$trace"
for mode in on off; do
  for run in 1 2 3 4 5; do
    "$build/apps/tategaki-replay" "$game" --input "$trace" --profile --look-ahead "$mode" --save-dir "$game/saves" |
      grep "^look-ahead"
  done
done
