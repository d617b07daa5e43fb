#!/usr/bin/env bash
# Prints the path of a tarball holding a clean Debian root: what
# `debootstrap --variant=minbase` makes from the archive the machine's apt
# already uses (the machine's release), with its package lists read, and
# nothing else. The package tests unpack it into a throwaway folder and
# install packages there to see what a player's fresh system does with them.
#
#   scripts/clean-debian-root.sh      (as root: debootstrap needs it)
#
# Making one takes minutes (about 200 MB are fetched and unpacked); the
# tarball is kept in the user's cache folder
# ($XDG_CACHE_HOME/wumblez/debian-root/<key>.tar.gz, the key made of the
# release, the archive, debootstrap's version and a hash of this script), so
# later runs only print its path.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/wumblez/debian-root
. "$here/lib/library-cache.sh"

# The archive of the machine's first "deb" entry.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && [ -z "$mirror" ] || continue
  mirror=$(awk '/^Types:/ {t=$2} /^URIs:/ {u=$2}
                /^[[:space:]]*$/ {if (t == "deb" && u) exit; t=u=""}
                END {if (t == "deb" && u) print u}' "$f")
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { echo "clean-debian-root: no Debian archive found in /etc/apt" >&2; exit 1; }
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || { echo "clean-debian-root: no release name in /etc/os-release" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "clean-debian-root: debootstrap is not installed" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "clean-debian-root: debootstrap needs root" >&2; exit 1; }

key="$release $mirror debootstrap-$(dpkg-query -W -f='${Version}' debootstrap)"
tarball=$(cache_prefix "$cache_root" "$key" "$here/clean-debian-root.sh").tar.gz

mkdir -p "$cache_root"
exec 9>"$tarball.lock"
flock 9
if [ ! -f "$tarball" ]; then
  echo "Making a clean $release root (debootstrap --variant=minbase $mirror) for $tarball" >&2
  work=$(mktemp -d "$cache_root/root.XXXXXX")
  trap 'umount "$work/proc" 2>/dev/null || true; rm -rf "$work"' EXIT
  debootstrap --variant=minbase "$release" "$work/root" "$mirror" >"$work.log" 2>&1 ||
    { tail -n 30 "$work.log" >&2; echo "clean-debian-root: debootstrap failed; the log is $work.log" >&2; exit 1; }
  rm -f "$work.log"
  # The root's apt knows the archive's packages, so a test installs
  # without reading the lists again; the downloads are not kept.
  cp /etc/resolv.conf "$work/root/etc/resolv.conf"
  chroot "$work/root" apt-get update -q >/dev/null
  chroot "$work/root" apt-get clean
  tar -C "$work/root" -czf "$tarball.part" .
  mv "$tarball.part" "$tarball"
fi
flock -u 9
printf '%s\n' "$tarball"
