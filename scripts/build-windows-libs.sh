#!/usr/bin/env bash
# Builds the C libraries the engine uses (SDL2, zlib with minizip, libpng,
# libjpeg, giflib, mpg123, speexdsp, libogg, libvorbis) for 64-bit Windows
# with Debian's MinGW-w64 compilers, from Debian's source packages, into a
# prefix of headers, static libraries and one DLL: mpg123 is LGPL-2.1, so it
# stays a library a player can replace (bin/libmpg123-0.dll with its import
# library); the others are linked into the programs.
#
#   scripts/build-windows-libs.sh PREFIX_LINK
#
# The prefix is kept in the user's cache folder
# ($XDG_CACHE_HOME/wumblez/windows-libs/<key>, the key made of the compiler's
# version, the source packages' versions and a hash of this script, of
# lib/library-cache.sh and of the CMake toolchain file), so a second run, in
# this clone or another, only links PREFIX_LINK to it, and a changed script
# builds a new set from an empty folder. Sources come through
# lib/library-cache.sh. The licence texts of each library are kept under
# share/licenses/<library>/ for the packages.
set -euo pipefail

# The link is made after the build has changed folder: keep it where the
# caller meant. Its folder is made absolute, not the link itself, which may
# already lead to an older set.
link=${1:?usage: build-windows-libs.sh PREFIX_LINK}
link=$(realpath -m "$(dirname "$link")")/$(basename "$link")
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/wumblez/windows-libs
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
cc=$host-gcc-posix

sources=(libsdl2 zlib libpng1.6 libjpeg-turbo giflib mpg123 speexdsp libogg libvorbis)
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/.." && pwd)/cmake/toolchains/mingw-w64-x86_64.cmake
. "$here/lib/library-cache.sh"
command -v "$cc" >/dev/null || { echo "build-windows-libs: $cc is missing (scripts/install-deps.sh --windows)" >&2; exit 1; }
debian_sources_init "$cache_root/apt"

key="mingw-$($cc -dumpfullversion)"
for s in "${sources[@]}"; do
  v=$(source_version "$s")
  [ -n "$v" ] || { echo "build-windows-libs: no source package $s in the archive" >&2; exit 1; }
  key="$key-$s-$v"
done
prefix=$(cache_prefix "$cache_root" "$key" "$here/build-windows-libs.sh" "$here/lib/library-cache.sh" "$toolchain")

# One build of a set at a time, whichever clone or checkout asks for it.
mkdir -p "$cache_root"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.complete" ]; then
  echo "Building the Windows libraries into $prefix"
  start=$SECONDS
  work=$(mktemp -d "$cache_root/build.XXXXXX")
  log=$work.log
  # Each step's output goes to the log, shown when a step fails.
  trap 'status=$?; rm -rf "$work"; if [ $status -ne 0 ]; then tail -n 40 "$log" >&2;
        echo "build-windows-libs: failed; the whole log is $log" >&2; else rm -f "$log"; fi' EXIT
  exec 3>&1 >>"$log" 2>&1
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib" "$prefix/bin" "$prefix/share/licenses"
  printf '%s\n' "$key" > "$prefix/VERSIONS"
  cd "$work"
  for s in "${sources[@]}"; do fetch_source "$s" "src-$s"; done
  flags="-O2"
  # autotools for the host; pkg-config reads the prefix's files only.
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=
  conf=(--host=$host --prefix="$prefix" CC="$cc" AR="$host-gcc-ar-posix" RANLIB="$host-gcc-ranlib-posix"
        CFLAGS="$flags")
  cmake_conf=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
              -DKENGINE_WINDOWS_LIBS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix")

  # SDL2 as a static library (zlib licence) with its CMake package; the
  # programs give their own entry point, so SDL2main is not used.
  cmake -S src-libsdl2 -B build-sdl2 "${cmake_conf[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_STATIC_PIC=OFF
  cmake --build build-sdl2 -j "$jobs"
  cmake --install build-sdl2

  # zlib, and minizip from its contrib folder (the unzip side is all the
  # engine reads, the zip writer the tests' fixtures use).
  zsrc=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
        inftrees trees uncompr zutil)
  (cd src-zlib && for f in "${zsrc[@]}"; do $cc $flags -c $f.c -o $f.o; done &&
   $host-gcc-ar-posix rcs "$prefix/lib/libz.a" "${zsrc[@]/%/.o}" &&
   cp zlib.h zconf.h "$prefix/include/")
  mkdir -p "$prefix/include/minizip"
  (cd src-zlib/contrib/minizip &&
   for f in ioapi unzip zip iowin32; do $cc $flags -DNOCRYPT=0 -I"$prefix/include" -c $f.c -o $f.o; done &&
   $host-gcc-ar-posix rcs "$prefix/lib/libminizip.a" ioapi.o unzip.o zip.o iowin32.o &&
   cp ioapi.h unzip.h zip.h crypt.h iowin32.h "$prefix/include/minizip/")
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/minizip.pc" <<PC
prefix=$prefix
Name: minizip
Description: zip archives (zlib's contrib/minizip)
Version: 1
Requires.private: zlib
Libs: -L\${prefix}/lib -lminizip -lz
Cflags: -I\${prefix}/include/minizip -I\${prefix}/include
PC

  cmake -S src-libpng1.6 -B build-png "${cmake_conf[@]}" -DCMAKE_C_FLAGS="$flags" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
  cmake --build build-png -j "$jobs"
  cmake --install build-png
  # libjpeg's library alone, without SIMD (no assembler here; the web build
  # decodes the same way); its install rules would want the tools.
  cmake -S src-libjpeg-turbo -B build-jpeg "${cmake_conf[@]}" -DCMAKE_C_FLAGS="$flags" \
    -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  cmake --build build-jpeg -j "$jobs" --target jpeg-static
  cp build-jpeg/libjpeg.a "$prefix/lib/"
  cp build-jpeg/jconfig.h src-libjpeg-turbo/jpeglib.h src-libjpeg-turbo/jmorecfg.h \
     src-libjpeg-turbo/jerror.h "$prefix/include/"
  # giflib's Makefile builds tools and shared objects; its library is a few files.
  (cd src-giflib &&
   for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
     [ -f $f.c ] && $cc $flags -c $f.c -o $f.o
   done && $host-gcc-ar-posix rcs "$prefix/lib/libgif.a" ./*.o && cp gif_lib.h "$prefix/include/")
  # mpg123 as a DLL (LGPL-2.1: a player may replace it), the library alone.
  (cd src-mpg123 && ./configure "${conf[@]}" --enable-shared --disable-static \
     --disable-modules --with-default-audio=dummy --with-audio=dummy --disable-components \
     --enable-libmpg123 LDFLAGS="-static-libgcc" &&
   make -j "$jobs" src/libmpg123/libmpg123.la &&
   cp src/libmpg123/.libs/libmpg123-0.dll "$prefix/bin/" &&
   cp src/libmpg123/.libs/libmpg123.dll.a "$prefix/lib/" &&
   cp src/libmpg123/mpg123.h src/libmpg123/fmt123.h "$prefix/include/" &&
   true)
  [ -f "$prefix/bin/libmpg123-0.dll" ] && [ -f "$prefix/include/mpg123.h" ] || { echo "mpg123 DLL not built"; exit 1; }
  # The .pc file of the library alone is made here, whatever configure made.
  cat > "$prefix/lib/pkgconfig/libmpg123.pc" <<PC
prefix=$prefix
Name: libmpg123
Description: MPEG audio decoder (DLL)
Version: $(source_version mpg123)
Libs: -L\${prefix}/lib -lmpg123
Cflags: -I\${prefix}/include
PC
  # speexdsp (the sound system's resampler), its library and headers only,
  # in floating point like Debian's.
  (cd src-speexdsp && ./configure "${conf[@]}" --disable-shared --enable-static --disable-examples &&
   make -j "$jobs" -C libspeexdsp libspeexdsp.la &&
   make -C libspeexdsp install-libLTLIBRARIES &&
   make -C include install && make install-pkgconfigDATA)
  # libogg and libvorbis (libvorbisfile decodes the music; libvorbisenc the
  # tests' fixtures) with their pkg-config files.
  (cd src-libogg && ./configure "${conf[@]}" --disable-shared --enable-static &&
   make -j "$jobs" -C src && make -C src install-libLTLIBRARIES &&
   make -C include install && make install-pkgconfigDATA)
  (cd src-libvorbis && ./configure "${conf[@]}" OGG_CFLAGS="-I$prefix/include" OGG_LIBS="-L$prefix/lib -logg" \
     --disable-shared --enable-static --disable-docs --disable-examples --disable-oggtest &&
   make -j "$jobs" -C lib && make -C lib install-libLTLIBRARIES &&
   make -C include install && make install-pkgconfigDATA)

  # The licence texts that go into the packages, one folder per library.
  lic() { local name=$1; shift; mkdir -p "$prefix/share/licenses/$name"
          for f in "$@"; do cp "$f" "$prefix/share/licenses/$name/"; done; }
  lic SDL2 src-libsdl2/LICENSE.txt
  lic zlib src-zlib/debian/copyright
  lic minizip src-zlib/contrib/minizip/MiniZip64_info.txt
  lic libpng src-libpng1.6/LICENSE
  lic libjpeg-turbo src-libjpeg-turbo/LICENSE.md src-libjpeg-turbo/README.ijg
  lic giflib src-giflib/COPYING
  lic mpg123 src-mpg123/COPYING
  lic speexdsp src-speexdsp/COPYING
  lic libogg src-libogg/COPYING
  lic libvorbis src-libvorbis/COPYING
  # The MinGW-w64 runtime (its start-up code and winpthreads) and GCC's
  # runtime library exception, linked into every program.
  lic mingw-w64-runtime /usr/share/doc/mingw-w64-common/copyright
  for f in /usr/share/doc/gcc-mingw-w64-base/copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright; do
    [ -f "$f" ] && lic gcc-runtime "$f" && break
  done
  echo "built in $((SECONDS - start)) s" > "$prefix/BUILD_TIME"
  touch "$prefix/.complete"
  exec 1>&3 2>&1
fi
flock -u 9

mkdir -p "$(dirname "$link")"
ln -sfn "$prefix" "$link"
echo "Windows libraries: $link -> $prefix ($(cat "$prefix/BUILD_TIME"))"
