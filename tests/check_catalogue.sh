#!/bin/sh
# The Japanese catalogue is whole: every message the sources mark for
# translation (collected afresh, as scripts/update-po does) has its
# Japanese, none fuzzy, and msgfmt --check finds no fault in it (printf
# directives that do not match their English, a bad header).
#   sh tests/check_catalogue.sh SOURCE_DIR
set -eu
cd "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh scripts/po-sources > "$scratch/POTFILES"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=NP_:1,2 \
  --files-from="$scratch/POTFILES" -o "$scratch/now.pot"
xgettext --from-code=UTF-8 --language=JavaScript --keyword=_ --join-existing -o "$scratch/now.pot" web/page/*.js
# Each message of the sources translated in po/ja.po (untranslated and fuzzy
# ones count as missing).
msgcmp po/ja.po "$scratch/now.pot" || {
  echo "check_catalogue: messages without Japanese; run sh scripts/update-po and translate them in po/ja.po" >&2
  exit 1
}
statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null po/ja.po 2>&1)
case "$statistics" in
  *fuzzy*|*untranslated*) echo "check_catalogue: po/ja.po: $statistics" >&2; exit 1 ;;
esac
echo "check_catalogue: $statistics"
