#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix, as the Windows
# tests do:
#
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#
# PREFIX is a folder of the build (never the user's ~/.wine); the first run
# makes it (about 7 s), one at a time whoever asks. Wine's own messages are
# off (WINEDEBUG=-all), and no display is used unless DISPLAY names one. The
# program's exit status is this script's.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]}")
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko install prompts in a new prefix: the programs need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "wine-run: wine is missing (scripts/install-deps.sh --windows)" >&2; exit 1; }
mkdir -p "$(dirname "$prefix")"
if [ ! -f "$prefix/system.reg" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 || { echo "wine-run: cannot make the Wine prefix $prefix" >&2; exit 1; }
    wineserver -w || true
  fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"
