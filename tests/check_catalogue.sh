#!/bin/sh
# The Japanese catalogue is whole: every message the sources mark for
# translation (collected afresh, as scripts/update-po does) has its
# Japanese, none fuzzy, and msgfmt --check finds no fault in it (printf
# directives that do not match their English, a bad header); and no message
# is handed to the places messages go (stderr, an error, a usage error, a
# problem told) as a bare English literal, unmarked.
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
# Not messages of ours: the generators run at build time, and the
# decoders' reasons, which the kit's log keeps in English whatever the
# locale (the log is the game's file, alike for every reader).
unmarked=$(grep -rnP '(\b(error|why|notice)\s*=\s*"[A-Za-z]|\b(Fail|UsageError|PackError|TraceError|problem|onProblem_?|Tell|fail)\("[A-Za-z]|fprintf\(stderr,\s*"(?![a-z-]+: %s\\n")[^"]*[A-Za-z]{3})' \
  --include='*.cpp' apps tools platform reader engine commands screens web |
  grep -v -e '^tools/demo_generator' -e '^tools/icon_generator' -e '^tools/cp932_table_generator' \
    -e '^platform/sound/[a-z_]*decode\.cpp:.*why = ' -e '^platform/sound/sound_system\.cpp:.*why = ' || true)
if [ -n "$unmarked" ]; then
  echo "check_catalogue: messages not marked for translation (_(\"...\")):" >&2
  echo "$unmarked" >&2
  exit 1
fi
statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null po/ja.po 2>&1)
case "$statistics" in
  *fuzzy*|*untranslated*) echo "check_catalogue: po/ja.po: $statistics" >&2; exit 1 ;;
esac
echo "check_catalogue: $statistics"
