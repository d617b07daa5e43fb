#!/usr/bin/env bash
# A game written outside the tree, built the three ways the README gives
# (installed CMake package, add_subdirectory of the source tree, pkg-config)
# and run headless: each must show the README's Hello frame, pixel for pixel.
# The new-game template builds against the package, passes its own test and
# makes its own packages, which run.
# The README's Hello must be the example's files word for word.
#
#   kit_test.sh SOURCE_DIR BUILD_DIR WORK_DIR SAME_PICTURE GOLDEN
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 same_picture=$4 golden=$5
hello=$source_dir/examples/hello

rm -rf "$work"
mkdir -p "$work"
step() { echo "== $*"; }

step "the README shows examples/hello word for word"
# The fenced block of the README after the line "<!-- FILE -->".
readme_block() {
  awk -v file="$1" '
    $0 == "<!-- " file " -->" { want = 1; next }
    want && /^```/ && !inside { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$source_dir/README.md"
}
for file in hello.cpp CMakeLists.txt; do
  if ! diff -u "$hello/$file" <(readme_block "examples/hello/$file"); then
    echo "README.md: the block of examples/hello/$file differs from examples/hello/$file"
    exit 1
  fi
done

run_hello() {  # PROGRAM NAME
  "$1" --headless --frames 3 --screenshot-at "2:$work/$2.png" > "$work/$2.log" 2>&1 ||
    { cat "$work/$2.log"; echo "$2: the program failed"; exit 1; }
  "$same_picture" "$golden" "$work/$2.png"
}

# The generator the tree was configured with, so nothing else is needed.
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build_dir/CMakeCache.txt")

step "installed package: find_package(KEngine)"
cmake --install "$build_dir" --prefix "$work/prefix" > "$work/install.log"
cp -r "$hello" "$work/hello"
cmake -S "$work/hello" -B "$work/hello/build" -G "$generator" \
      -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/package-configure.log"
cmake --build "$work/hello/build" > "$work/package-build.log"
# Run from elsewhere: the program finds its own folder and Res/ beside it.
(cd / && run_hello "$work/hello/build/bin/hello/hello" package)

step "the template builds against the package and passes its replay test"
cp -r "$source_dir/examples/template" "$work/template"
cmake -S "$work/template" -B "$work/template/build" -G "$generator" \
      -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/template-configure.log"
cmake --build "$work/template/build" > "$work/template-build.log"
(cd "$work/template/build" && ctest --output-on-failure)

step "the template's packages: its own name, version, icon and resources"
cmake --build "$work/template/build" --target dist > "$work/template-dist.log" 2>&1 ||
  { cat "$work/template-dist.log"; echo "the template's dist target failed"; exit 1; }
folder=mygame-0.1.0-linux-$(uname -m)
[ -f "$work/template/dist/mygame_0.1.0_$(dpkg --print-architecture).deb" ] ||
  { ls "$work/template/dist"; echo "no Debian package of the template"; exit 1; }
mkdir -p "$work/unpacked"
tar -C "$work/unpacked" -xzf "$work/template/dist/$folder.tar.gz"
for file in mygame mygame.png Res/ball.png Res/font1.fnt licenses/KEngine-LICENSE.txt \
            licenses/mpg123.txt lib/libmpg123.so.0; do
  [ -e "$work/unpacked/$folder/$file" ] || { echo "the template's archive lacks $file"; exit 1; }
done
(cd / && "$work/unpacked/$folder/mygame" --headless --frames 2 > "$work/template-archive.log" 2>&1) ||
  { cat "$work/template-archive.log"; echo "the template's packaged program failed"; exit 1; }

step "pkg-config: kengine.pc"
mkdir -p "$work/pc/Res"
cp "$hello/Res/ball.png" "$work/pc/Res/"
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  c++ -std=c++17 -o "$work/pc/hello" "$hello/hello.cpp" \
      $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs kengine)
run_hello "$work/pc/hello" pkgconfig

step "source tree: add_subdirectory"
cp -r "$hello" "$work/subdir"
cmake -S "$work/subdir" -B "$work/subdir/build" -G "$generator" \
      -DKENGINE_SOURCE_DIR="$source_dir" > "$work/subdir-configure.log"
cmake --build "$work/subdir/build" > "$work/subdir-build.log"
run_hello "$work/subdir/build/bin/hello/hello" subdir

step "the installed game runs from anywhere"
(cd / && "$work/prefix/bin/wumblez" --headless --frames 2 > "$work/game.log" 2>&1) ||
  { cat "$work/game.log"; echo "the installed wumblez failed"; exit 1; }
for file in share/applications/wumblez.desktop share/pixmaps/wumblez.png bin/fontbake bin/glyphbake; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
echo PASS
