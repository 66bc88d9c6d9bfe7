#!/bin/sh
# A page of 304 kanji no font cache has seen, at text speed 30, after a
# page that waits for a click: the frame the page appears in, with the
# look-ahead on and off, five runs each. The demo game lends its interface
# pictures.
#   sh bench/kanji_page.sh [BUILD_DIR]     (default build/release)
set -eu
build=${1:-build/release}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
game=$scratch/game
python3 "$(dirname "$0")/kanji_game.py" "$build/demo/game/data" "$game"
trace=$game/trace.txt
printf '1000 down left\n1080 up left\n' > "$trace"
for mode in on off; do
  for run in 1 2 3 4 5; do
    "$build/apps/tategaki-replay" "$game" --input "$trace" --profile --look-ahead "$mode" --save-dir "$game/saves" |
      grep "^look-ahead"
  done
done
