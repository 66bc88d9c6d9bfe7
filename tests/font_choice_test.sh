#!/bin/sh
# The game's own face is used when the reader has installed it: a copy of
# IPAGothic renamed "ＭＳ ゴシック", in a font folder of the reader's, is the
# face the kit log names. The same face as the second of a collection
# (.ttc), behind a first face without ink, draws the same frames as from its
# own file.
# usage: font_choice_test.sh TATEGAKI_REPLAY GAME_DIR
set -eu
replay=$1
game=$2
python=/usr/bin/python3
if ! $python -c "import fontTools" 2>/dev/null; then
  echo "font_choice_test: python3-fonttools is not installed; skipped"
  exit 77
fi
ipa=$(fc-match -f '%{file}' IPAGothic)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fonts" "$work/cache" "$work/save"

$python - "$ipa" "$work/fonts/renamed-gothic.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
table = font["name"]
table.names = [record for record in table.names if record.platformID == 3]
for record in table.names:
    if record.nameID in (1, 4, 16):
        record.string = "ＭＳ ゴシック"
    elif record.nameID == 6:
        record.string = "RenamedGothic"
font.save(sys.argv[2])
PY

cat > "$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
: > "$work/trace.txt"

# Without the font the stand-in is named; with it, the font itself.
"$replay" "$game" --input "$work/trace.txt" --quiet-ms 100 --save-dir "$work/save" >/dev/null
grep -q "フォント「ＭＳ ゴシック」の代わりに" "$work/save/Log.txt" || {
  echo "without the font, no stand-in was named:"; cat "$work/save/Log.txt"; exit 1; }
FONTCONFIG_FILE="$work/fonts.conf" "$replay" "$game" --input "$work/trace.txt" --quiet-ms 100 \
  --save-dir "$work/save" >/dev/null
if grep -q "フォント「ＭＳ ゴシック」: $work/fonts/renamed-gothic.ttf" "$work/save/Log.txt"; then
  echo "font_choice_test: the installed face was chosen"
else
  echo "font_choice_test: the installed face was not chosen:"
  cat "$work/save/Log.txt"
  exit 1
fi

mkdir -p "$work/collection" "$work/collection-cache"
$python - "$work/fonts/renamed-gothic.ttf" "$work/collection/gothics.ttc" <<'PY'
import sys
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph
blank = TTFont(sys.argv[1])
glyphs = blank["glyf"]
for name in blank.getGlyphOrder():
    glyphs[name] = Glyph()
for record in blank["name"].names:
    if record.nameID in (1, 4, 16):
        record.string = "Blank Gothic"
    elif record.nameID == 6:
        record.string = "BlankGothic"
collection = TTCollection()
collection.fonts = [blank, TTFont(sys.argv[1])]
collection.save(sys.argv[2])
PY
sed -e "s|$work/fonts<|$work/collection<|" -e "s|$work/cache<|$work/collection-cache<|" "$work/fonts.conf" \
  > "$work/collection.conf"
printf '6000 move 400 300\n' > "$work/trace.txt"
for font in fonts collection; do
  FONTCONFIG_FILE="$work/$font.conf" "$replay" "$game" --input "$work/trace.txt" --quiet-ms 100 \
    --save-dir "$work/save" --digests "$work/$font.digests" >/dev/null
done
grep -q "フォント「ＭＳ ゴシック」: $work/collection/gothics.ttc" "$work/save/Log.txt" || {
  echo "font_choice_test: the face in the collection was not chosen:"; cat "$work/save/Log.txt"; exit 1; }
if cmp -s "$work/fonts.digests" "$work/collection.digests"; then
  echo "font_choice_test: the collection's second face draws as from its own file"
else
  echo "font_choice_test: the collection's second face draws other frames than from its own file"
  exit 1
fi
