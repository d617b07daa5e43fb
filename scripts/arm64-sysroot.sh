#!/usr/bin/env bash
# Gathers the 64-bit ARM (arm64) libraries the engine, the game and its tests
# link into a sysroot: Debian's own arm64 binary packages of the archive the
# machine already uses, unpacked with dpkg-deb. The cross build
# (cmake/toolchains/aarch64-linux-gnu.cmake) compiles against it and
# qemu-aarch64 runs the programs with it as their root (-L).
#
#   scripts/arm64-sysroot.sh SYSROOT_LINK
#
# Binary packages rather than a build from source: the same libraries,
# configured as Debian configures them, in a minute instead of many.
# apt runs with a configuration of its own (the arm64 package lists, an empty
# package database and its downloads under the cache folder), so the
# machine's own apt setup stays as it is: no `dpkg --add-architecture`.
#
# The sysroot is kept in the user's cache folder
# ($XDG_CACHE_HOME/wumblez/arm64-sysroot/<key>, the key made of every
# package's file name, which holds its version, and a hash of this script,
# lib/library-cache.sh and the toolchain file), so a second run, in this clone
# or another, only links SYSROOT_LINK to it. ARM64_APT_UPDATE=1 reads the
# archive's package lists again (they are read once, on the first run).
set -euo pipefail

# The link is made after the work has changed folder: keep it where the
# caller meant (its folder resolved, not the link itself, which may already
# lead into the cache).
link=${1:?usage: arm64-sysroot.sh SYSROOT_LINK}
link=$(realpath -m "$(dirname "$link")")/$(basename "$link")
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../cmake/toolchains/aarch64-linux-gnu.cmake
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/wumblez/arm64-sysroot
. "$here/lib/library-cache.sh"

# Headers, link names, pkg-config and CMake files, taken without their own
# dependencies (those would bring every -dev package of the desktop).
dev_packages=(libsdl2-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libminizip-dev
              libmpg123-dev libspeexdsp-dev libogg-dev libvorbis-dev libfreetype-dev
              libmp3lame-dev libgtest-dev libgmock-dev)
# The shared libraries, with everything they need in turn: the linker
# follows their dependencies and the loader under qemu loads them. The C and
# C++ runtime come along, so the sysroot is a root qemu can run from.
runtime_packages=(libc6 libstdc++6 libgcc-s1 libsdl2-2.0-0 zlib1g libpng16-16 libjpeg62-turbo
                  libgif7 libminizip1 libmpg123-0 libspeexdsp1 libogg0 libvorbis0a
                  libvorbisfile3 libvorbisenc2 libfreetype6 libmp3lame0)

apt_dir=$cache_root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache"
[ -f "$apt_dir/status" ] || : > "$apt_dir/status"
# The archive, suites and component of the machine's first "deb" entry,
# for arm64.
sources=$apt_dir/sources.list
: > "$sources.new"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && [ ! -s "$sources.new" ] || continue
  awk '/^Types:/ {t=$2} /^URIs:/ {u=$2} /^Suites:/ {s=$2} /^Components:/ {c=$2}
       /^[[:space:]]*$/ {if (t == "deb" && u && s && c) exit; t=u=s=c=""}
       END {if (t == "deb" && u && s && c) print "deb [arch=arm64] " u " " s " " c}' "$f" > "$sources.new"
done
if [ ! -s "$sources.new" ] && [ -f /etc/apt/sources.list ]; then
  awk '$1 == "deb" && !done {print "deb [arch=arm64] " $2 " " $3 " " $4; done = 1}' \
    /etc/apt/sources.list > "$sources.new"
fi
[ -s "$sources.new" ] || { echo "arm64-sysroot: no Debian archive found in /etc/apt" >&2; exit 1; }
cmp -s "$sources.new" "$sources" || { mv "$sources.new" "$sources"; rm -rf "$apt_dir/lists"/*_Packages*; }
rm -f "$sources.new"
apt_opts=(-o "Dir::Etc::SourceList=$sources" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::State::status=$apt_dir/status"
          -o "Dir::State::extended_states=$apt_dir/extended_states" -o "Dir::Cache=$apt_dir/cache"
          -o APT::Architecture=arm64 -o APT::Architectures=arm64
          -o APT::Install-Recommends=0 -o Acquire::ForceHash=SHA256
          -o Debug::NoLocking=1 -o APT::Sandbox::User=root)

# One run at a time reads or changes the package lists.
exec 8>"$apt_dir/lock"
flock 8
if [ "${ARM64_APT_UPDATE:-0}" = 1 ] || ! ls "$apt_dir/lists/"*_Packages* >/dev/null 2>&1; then
  echo "Reading the archive's arm64 package lists"
  apt-get "${apt_opts[@]}" update -q >/dev/null
fi
# What would be downloaded: 'URI' FILE SIZE HASH, one package a line.
uris=$apt_dir/uris
{ apt-get "${apt_opts[@]}" install --print-uris -qq "${runtime_packages[@]}"
  apt-get "${apt_opts[@]}" download --print-uris -qq "${dev_packages[@]}"; } |
  awk -F"'" '/^\x27/ {split($3, f, " "); print $2, f[1], f[3]}' | sort -u -k2,2 > "$uris"
flock -u 8
[ -s "$uris" ] || { echo "arm64-sysroot: apt found no packages to fetch" >&2; exit 1; }

key="aarch64-$(awk '{print $2}' "$uris" | tr '\n' ' ')"
prefix=$(cache_prefix "$cache_root" "$key" "$here/arm64-sysroot.sh" "$here/lib/library-cache.sh" "$toolchain")

# One build of a set at a time, whichever clone or checkout asks for it.
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.complete" ]; then
  echo "Gathering the arm64 libraries into $prefix"
  work=$(mktemp -d "$cache_root/fetch.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  rm -rf "$prefix"
  mkdir -p "$prefix"
  # Downloads are kept (their names hold their versions), so a changed
  # script unpacks again without fetching again.
  debs=$cache_root/debs
  mkdir -p "$debs"
  while read -r uri file hash; do
    if [ ! -f "$debs/$file" ]; then
      (cd "$work" && /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$uri" "$file" "$hash" >/dev/null) ||
        { echo "arm64-sysroot: cannot fetch $uri (ARM64_APT_UPDATE=1 reads the lists again)" >&2; exit 1; }
      mv "$work/$file" "$debs/$file"
    fi
    dpkg-deb -x "$debs/$file" "$prefix"
  done < "$uris"
  # Links that name absolute paths would lead out of the sysroot (to the
  # machine's own files): make them relative.
  find "$prefix" -type l -lname '/*' | while read -r l; do
    target=$(readlink "$l")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$l")" "$prefix$target")" "$l"
  done
  awk '{print $2}' "$uris" > "$prefix/PACKAGES"
  touch "$prefix/.complete"
  rm -rf "$work"
  trap - EXIT
fi
flock -u 9

mkdir -p "$(dirname "$link")"
ln -sfn "$prefix" "$link"
echo "arm64 sysroot: $link -> $prefix"
