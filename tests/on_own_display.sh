#!/bin/sh
# Runs a command on an X display of its own, under Xvfb, and ends the
# display with it.
# usage: on_own_display.sh SCREEN COMMAND [ARG]...   (SCREEN as "1280x720x24")
#
# Xvfb chooses a free display number itself and writes it to a pipe once it
# accepts connections (-displayfd). xvfb-run -a instead guesses a free
# number from the lock files and learns of readiness by a signal: tests
# started at the same moment, here or by anyone else on the machine, guess
# the same number, and a signal that comes before xvfb-run waits for it is
# lost, which leaves it waiting for ever.
set -u
screen=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/on_own_display.XXXXXX") || exit 1
mkfifo "$work/display" || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The number comes once the server is ready; the pipe ends without one when
# Xvfb gives up. A server that neither starts nor ends in 30 s is given up.
number=$(timeout 30 head -n 1 "$work/display")
if [ -z "$number" ]; then
  echo "on_own_display: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
