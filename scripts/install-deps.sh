#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need;
# with --web, also those of the web build and its browser tests (emscripten,
# Chromium, the tools to unpack Debian's source packages, Node.js's npm);
# with --arm64, the cross compiler and qemu-user for the ARM64 build; with
# --package, what the packages and their tests need (dpkg-shlibdeps,
# debootstrap); with --windows, those of the Windows build and its tests
# (MinGW-w64's posix-threads compilers, Wine, NSIS). The flags may be combined.
# Idempotent: only missing packages are installed. As root it runs apt-get
# itself; otherwise it prints the exact command to run and fails.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libminizip-dev
  libsdl2-dev libmpg123-dev libspeexdsp-dev libvorbis-dev libfreetype-dev
  libmp3lame-dev sox libpixman-1-dev libosmesa6-dev
  clang libclang-rt-dev
  fonts-dejavu-core fonts-wqy-microhei
  xvfb xauth openbox
)
for flag in "$@"; do
  case $flag in
    --web)
      packages+=(emscripten chromium dpkg-dev python3)
      # npm comes with Node.js; Debian's is installed only when none is there.
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      ;;
    --arm64) packages+=(g++-aarch64-linux-gnu qemu-user dpkg-dev) ;;
    --package) packages+=(dpkg-dev debootstrap file) ;;
    --windows)
      packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                 wine64 wine nsis dpkg-dev unzip)
      ;;
    *) echo "install-deps.sh: unknown flag $flag (--web, --arm64, --package, --windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
