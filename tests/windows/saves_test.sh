#!/usr/bin/env bash
# Where the Windows program keeps its saves, played for real under Wine: the
# committed replay plays one game to its end (the best score is then saved)
# from a copy of the program in each folder of the table below.
#
#   saves_test.sh WINE_RUN_SCRIPT PREFIX PROGRAM.exe RES_FOLDER REPLAY
#
# A folder it can write, with letters outside ASCII in its name: score.bin
# goes beside the program (a portable copy).
# A folder it cannot write (an installed game): they go to
# %APPDATA%\wumblez and nothing is written beside the program.
set -euo pipefail
run=$1 prefix=$2 program=$3 res=$4 replay=$5
frames=$(wc -l < "$replay")
work=$(mktemp -d)
failed=0
appdata_saves() { find "$prefix/drive_c/users" -path '*/AppData/Roaming/wumblez' -type d 2>/dev/null | head -1; }
cleanup() {
  chattr -i "$work/installed" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; failed=1; }

# A copy of the program with its DLLs and resources in folder $1.
install_copy() {
  mkdir -p "$1"
  cp "$program" "$(dirname "$program")"/*.dll "$1/"
  ln -s "$res" "$1/Res"
}

play() {  # folder
  "$run" "$prefix" "$1/$(basename "$program")" --headless --replay "$replay" --frames "$frames" \
    > "$work/out.txt" 2>&1 || { fail "the program failed in $1: $(cat "$work/out.txt")"; return 1; }
}

# 1. A portable copy in a folder named outside ASCII.
portable="$work/Spiele/Wümblez ★"
install_copy "$portable"
if play "$portable"; then
  [ "$(tr -dc 0-9 < "$portable/score.bin" 2>/dev/null)" = 525 ] ||
    fail "score.bin is not beside the program in $portable (or holds no 525)"
fi

# 2. An installed copy in a folder it cannot write: read-only for its user,
#    and (as root, who may write anywhere) immutable.
installed="$work/installed"
install_copy "$installed"
chmod a-w "$installed"
if [ "$(id -u)" -eq 0 ] && ! chattr +i "$installed" 2>/dev/null; then
  echo "SKIP: as root, and the folder cannot be made immutable here (chattr +i)"; exit 77
fi
before=$(appdata_saves)
[ -n "$before" ] && rm -rf "$before"
if play "$installed"; then
  saves=$(appdata_saves)
  if [ -z "$saves" ]; then
    fail "no %APPDATA%\\wumblez folder was made"
  else
    [ "$(tr -dc 0-9 < "$saves/score.bin" 2>/dev/null)" = 525 ] || fail "score.bin is not in $saves"
  fi
  [ ! -e "$installed/score.bin" ] || fail "score.bin was written beside the installed program"
fi
[ $failed -eq 0 ] && echo "PASS: saves beside a portable copy (non-ASCII folder) and in %APPDATA% for an installed one"
exit $failed
