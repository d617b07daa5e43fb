#!/usr/bin/env bash
# The packages on a player's fresh system: a clean Debian root
# (scripts/clean-debian-root.sh, cached) unpacked into a throwaway folder.
#
#   clean_root_test.sh deb SOURCE_DIR WORK PACKAGE.deb PROGRAM
#       `apt-get install ./PACKAGE.deb` in the root pulls what the package
#       needs; /usr/games/PROGRAM then plays the headless demo to game over
#       as a user whose home is empty.
#   clean_root_test.sh archive SOURCE_DIR WORK ARCHIVE.tar.gz PROGRAM
#       the root gets the usual desktop libraries (X11, Wayland, ALSA,
#       PulseAudio, the drivers' libdrm and libgbm) and nothing else; the
#       unpacked folder's program plays the demo there.
#   clean_root_test.sh here SOURCE_DIR WORK ARCHIVE.tar.gz PROGRAM [EMULATOR...]
#       the archive unpacked into an empty folder of this machine; its
#       program, started by its path from another folder (through the
#       EMULATOR words for a cross build's archive), loads the bundled
#       libraries from its lib/ and plays the demo.
#
# The first two need root (chroot, mounting /proc). Without it the test says
# so and is skipped (status 77).
set -euo pipefail

kind=$1 source_dir=$2 work=$3 package=$4 program=$5
shift 5
emulator=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

# The demo, started by start[]: status 0, game over, its three screens in $demo.
check_demo() {
  local status=0
  "${start[@]}" > "$work/demo.log" 2>&1 || status=$?
  cat "$work/demo.log"
  [ $status -eq 0 ] || fail "$program ended with status $status"
  grep -q "^demo: game over after .* score [0-9]" "$work/demo.log" || fail "the demo did not reach game over"
  for shot in title.png playing.png gameover.png; do
    [ -s "$demo/$shot" ] || fail "no $shot from the demo"
  done
  echo "PASS: $kind $(basename "$package")"
}

# Every library the program needs is found, and the bundled ones come from
# the archive's lib/: ldd's report in $1, the folder as the program sees it in $2.
check_libraries() {
  if grep -q "not found" "$1"; then cat "$1" >&2; fail "libraries not found"; fi
  for lib in libSDL2-2.0.so.0 libmpg123.so.0 libpng16.so.16 libvorbisfile.so.3; do
    grep -q "$lib => $2/lib/$lib" "$1" || { cat "$1" >&2; fail "$lib not from the archive's lib/"; }
  done
}

if [ "$kind" = here ]; then
  [ -f "$package" ] || fail "no package $package"
  rm -rf "$work"
  mkdir -p "$work/unpacked" "$work/elsewhere"
  tar -C "$work/unpacked" -xzf "$package"
  [ "$(ls "$work/unpacked")" = "$(basename "$package" .tar.gz)" ] ||
    fail "the archive holds $(ls "$work/unpacked"), not one folder named as the archive"
  folder=$work/unpacked/$(basename "$package" .tar.gz)
  for f in "$program" Res LICENSE CHANGELOG.md licenses/LGPL-2.1.txt licenses/mpg123.txt \
           licenses/KEngine-LICENSE.txt; do
    [ -e "$folder/$f" ] || fail "the archive has no $f"
  done
  # The loader's own list of what it loads (what ldd shows); under qemu the
  # variable goes to the emulated program alone (QEMU_SET_ENV), not to qemu.
  trace=(LD_TRACE_LOADED_OBJECTS=1)
  [ ${#emulator[@]} -eq 0 ] || trace=(QEMU_SET_ENV=LD_TRACE_LOADED_OBJECTS=1)
  env -u LD_LIBRARY_PATH "${trace[@]}" "${emulator[@]}" "$folder/$program" > "$work/ldd.log" 2>&1 || true
  check_libraries "$work/ldd.log" "$folder"
  start=(env -u LD_LIBRARY_PATH -C "$work/elsewhere" "${emulator[@]}" "$folder/$program"
         --headless --demo-dir demo)
  demo=$work/elsewhere/demo
  check_demo
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the clean-root package test needs root (chroot)" >&2
  exit 77
fi
[ -f "$package" ] || fail "no package $package"

tarball=$("$source_dir/scripts/clean-debian-root.sh")
root=$work/root
for m in "$root/proc" "$root/var/cache/apt/archives"; do
  if mountpoint -q "$m" 2>/dev/null; then umount "$m"; fi
done
rm -rf "$work"
mkdir -p "$root"
unmount() {
  for m in "$root/proc" "$root/var/cache/apt/archives"; do
    if mountpoint -q "$m"; then umount "$m"; fi
  done
}
trap unmount EXIT
tar -C "$root" -xzf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
# The packages apt fetches are kept beside the root's tarball for the next
# run (the tests that use it run one at a time).
archives=$(dirname "$tarball")/apt-archives
mkdir -p "$archives/partial"
mount --bind "$archives" "$root/var/cache/apt/archives"
in_root() { chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
export DEBIAN_FRONTEND=noninteractive

case $kind in
  deb)
    cp "$package" "$root/tmp/"
    in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$package")" \
      > "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install of the package"; }
    [ -L "$root/usr/games/$program" ] || fail "no /usr/games/$program"
    for f in "usr/share/applications/$program.desktop" "usr/share/pixmaps/$program.png" \
             "usr/share/doc/$program/copyright" "usr/share/doc/$program/licenses/mpg123.txt"; do
      [ -f "$root/$f" ] || fail "the package installs no /$f"
    done
    # A player: the game's folder is not theirs, so saves go to their home.
    in_root useradd -m player
    start=(chroot "$root" env -i PATH=/usr/bin:/bin:/usr/games HOME=/home/player
           setpriv --reuid=player --regid=player --init-groups
           "$program" --headless --demo-dir /home/player/demo)
    demo=$root/home/player/demo
    ;;
  archive)
    in_root apt-get install -y -q --no-install-recommends \
      libx11-6 libxext6 libxcursor1 libxi6 libxfixes3 libxrandr2 libxss1 \
      libwayland-client0 libwayland-cursor0 libwayland-egl1 libxkbcommon0 libdrm2 libgbm1 \
      libasound2 libpulse0 > "$work/apt.log" 2>&1 ||
      { cat "$work/apt.log" >&2; fail "apt-get install of the desktop libraries"; }
    mkdir -p "$root/opt/game" "$root/tmp/elsewhere"
    tar -C "$root/opt/game" -xzf "$package"
    folder=/opt/game/$(basename "$package" .tar.gz)
    [ -x "$root$folder/$program" ] || fail "the archive has no $(basename "$folder")/$program"
    in_root ldd "$folder/$program" > "$work/ldd.log" 2>&1 || true
    check_libraries "$work/ldd.log" "$folder"
    # Started by its path from another folder.
    start=(chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root sh -c
           "cd /tmp/elsewhere && exec $folder/$program --headless --demo-dir /tmp/elsewhere/demo")
    demo=$root/tmp/elsewhere/demo
    ;;
  *) fail "unknown kind $kind" ;;
esac

check_demo
