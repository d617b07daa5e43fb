#!/usr/bin/env bash
# The Windows packages as a player gets them, under Wine:
#   - the zip, unpacked into an empty folder: its program plays the headless
#     demo to the game-over screen;
#   - the installer, run silently (/S): the program is in Program Files with
#     a Start-menu entry, plays the headless demo there, and the silent
#     uninstaller removes it and leaves the player's saves in %APPDATA%.
#
#   package_test.sh WINE_RUN_SCRIPT PREFIX DIST_DIR ZIP_NAME SETUP_NAME
set -euo pipefail
run=$1 prefix=$2 dist=$3 zip=$4 setup=$5
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
for f in "$dist/$zip" "$dist/$setup"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (make windows-dist makes it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The headless demo in folder $1 ($2: the program's file name): the autopilot
# plays one game to its end and the demo saves its screens.
demo() {
  local folder=$1 exe=$2
  rm -rf "$work/demo"
  if ! (cd "$folder" && "$run" "$prefix" "./$exe" --headless --demo-dir "$work/demo") > "$work/demo.log" 2>&1; then
    fail "the demo in $folder failed: $(tail -5 "$work/demo.log")"
    return
  fi
  for screen in title playing gameover; do
    [ -s "$work/demo/$screen.png" ] || fail "the demo in $folder saved no $screen.png: $(tail -5 "$work/demo.log")"
  done
}

# The zip: one folder, the program, its DLL, its resources and licences.
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$dist/$zip")
top="$work/unzipped/${zip%.zip}"
for f in wumblez.exe libmpg123-0.dll Res/pspwumble.png licenses/NOTICE-windows.txt \
         licenses/windows-libraries/mpg123/COPYING licenses/windows-libraries/mingw-w64-runtime/copyright; do
  [ -e "$top/$f" ] || fail "the zip has no ${zip%.zip}/$f"
done
demo "$top" wumblez.exe

# The installer, silently, into the prefix's Program Files.
installed="$prefix/drive_c/Program Files/Wumblez"
# (Wine starts a program only from a file that may be executed, as a
# downloaded one is not.)
install -m 755 "$dist/$setup" "$work/$setup"
"$run" "$prefix" "$work/$setup" /S || fail "the installer failed"
[ -f "$installed/wumblez.exe" ] || fail "the installer put no wumblez.exe in $installed"
menu=$(find "$prefix/drive_c" -path '*Start Menu/Programs/Wumblez/Wumblez.lnk' 2>/dev/null | head -1)
[ -n "$menu" ] || fail "the installer made no Start-menu entry Wumblez"
[ -f "$installed/wumblez.exe" ] && demo "$installed" wumblez.exe

# A save the player has in %APPDATA% stays when the game is uninstalled.
appdata=$(find "$prefix/drive_c/users" -maxdepth 3 -path '*/AppData/Roaming' -type d | head -1)
mkdir -p "$appdata/wumblez" && echo 777 > "$appdata/wumblez/score.bin"
if [ -f "$installed/Uninstall.exe" ]; then
  "$run" "$prefix" "$installed/Uninstall.exe" /S || fail "the uninstaller failed"
  # The uninstaller copies itself elsewhere and returns at once: wait for it.
  for _ in $(seq 30); do [ -e "$installed/wumblez.exe" ] || break; sleep 1; done
  [ ! -e "$installed/wumblez.exe" ] || fail "the uninstaller left wumblez.exe"
  [ "$(cat "$appdata/wumblez/score.bin" 2>/dev/null)" = 777 ] || fail "the uninstaller touched the saves in %APPDATA%"
else
  fail "no Uninstall.exe in $installed"
fi
rm -rf "$appdata/wumblez"
[ $failed -eq 0 ] && echo "PASS: zip and installer play the demo; the Start-menu entry is there; uninstalling keeps the saves"
exit $failed
