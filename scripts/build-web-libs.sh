#!/usr/bin/env bash
# Builds the C libraries the engine uses (zlib with minizip, libpng, libjpeg,
# giflib, mpg123, speexdsp, libogg, libvorbis) for the browser with emscripten, from Debian's source
# packages, into a prefix of static libraries and headers.
#
#   scripts/build-web-libs.sh [--single-thread] PREFIX_LINK
#
# Two flavours: by default the libraries are compiled with -pthread (atomics
# and shared memory, for the threaded pages); --single-thread compiles them
# without, for the single-threaded pages, whose memory is not shared (a wasm
# module without shared memory cannot link objects that use atomics). Each
# flavour is a set of its own in the cache.
#
# The prefix is kept in the user's cache folder
# ($XDG_CACHE_HOME/wumblez/web-libs/<key>, the key made of the emscripten
# version, the source packages' versions and a hash of this script and of
# lib/library-cache.sh), so a second run, in this clone or another, only links
# PREFIX_LINK to it, and a changed script builds a new set from an empty
# folder. Sources come through lib/library-cache.sh. Emscripten's own system
# libraries come prebuilt with Debian's package (/usr/share/emscripten/cache).
set -euo pipefail

flavour=threads
if [ "${1:-}" = --single-thread ]; then
  flavour=single
  shift
fi
# The link is made after the build has changed folder: keep it where the
# caller meant. Only its folder is resolved: the link itself may already
# point at another set.
link=${1:?usage: build-web-libs.sh [--single-thread] PREFIX_LINK}
link=$(realpath -m "$(dirname "$link")")/$(basename "$link")
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/wumblez/web-libs
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # Debian's acorn for emcc
jobs=${JOBS:-$(nproc)}

sources=(zlib libpng1.6 libjpeg-turbo giflib mpg123 speexdsp libogg libvorbis)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/library-cache.sh"
# One apt state per flavour: the two sets may be built at the same time.
debian_sources_init "$cache_root/apt-$flavour"

key="emscripten-$(tr -d '"' < /usr/share/emscripten/emscripten-version.txt)-$flavour"
for s in "${sources[@]}"; do
  v=$(source_version "$s")
  [ -n "$v" ] || { echo "build-web-libs: no source package $s in the archive" >&2; exit 1; }
  key="$key-$s-$v"
done
prefix=$(cache_prefix "$cache_root" "$key" "$here/build-web-libs.sh" "$here/lib/library-cache.sh")

# One build of a set at a time, whichever clone or checkout asks for it.
mkdir -p "$cache_root"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.complete" ]; then
  echo "Building the web libraries into $prefix"
  work=$(mktemp -d "$cache_root/build.XXXXXX")
  log=$work.log
  # Each step's output goes to the log, shown when a step fails.
  trap 'status=$?; rm -rf "$work"; if [ $status -ne 0 ]; then tail -n 40 "$log" >&2;
        echo "build-web-libs: failed; the whole log is $log" >&2; else rm -f "$log"; fi' EXIT
  exec 3>&1 >>"$log" 2>&1
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib"
  printf '%s\n' "$key" > "$prefix/VERSIONS"
  cd "$work"
  for s in "${sources[@]}"; do fetch_source "$s" "src-$s"; done
  flags="-O2"
  [ "$flavour" = threads ] && flags="$flags -pthread"

  # zlib, and minizip from its contrib folder (the unzip side is all the
  # engine reads; ioapi, unzip and the zip writer the tools do not need here).
  (cd src-zlib && CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix" &&
   emmake make -j "$jobs" libz.a && emmake make install)
  mkdir -p "$prefix/include/minizip"
  (cd src-zlib/contrib/minizip &&
   for f in ioapi unzip zip; do emcc $flags -DNOCRYPT=0 -I"$prefix/include" -c $f.c -o $f.o; done &&
   emar rcs "$prefix/lib/libminizip.a" ioapi.o unzip.o zip.o &&
   cp ioapi.h unzip.h zip.h crypt.h "$prefix/include/minizip/")

  emcmake cmake -S src-libpng1.6 -B build-png -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_ARM_NEON=off \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
  cmake --build build-png -j "$jobs"
  cmake --install build-png
  # libjpeg's library alone (its tools and the TurboJPEG layer are not used);
  # its install rules would want them.
  emcmake cmake -S src-libjpeg-turbo -B build-jpeg -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4
  cmake --build build-jpeg -j "$jobs" --target jpeg-static
  cp build-jpeg/libjpeg.a "$prefix/lib/"
  cp build-jpeg/jconfig.h src-libjpeg-turbo/jpeglib.h src-libjpeg-turbo/jmorecfg.h \
     src-libjpeg-turbo/jerror.h "$prefix/include/"
  # giflib's Makefile builds tools and shared objects; its library is four files.
  (cd src-giflib &&
   for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
     [ -f $f.c ] && emcc $flags -c $f.c -o $f.o
   done && emar rcs "$prefix/lib/libgif.a" ./*.o && cp gif_lib.h "$prefix/include/")
  # mpg123 with its generic C decoder (no assembly for wasm).
  (cd src-mpg123 && CFLAGS="$flags" emconfigure ./configure --host=wasm32-unknown-linux-gnu \
     --prefix="$prefix" --disable-shared --enable-static --with-cpu=generic_fpu \
     --disable-modules --with-default-audio=dummy --with-audio=dummy --disable-components \
     --enable-libmpg123 &&
   emmake make -j "$jobs" src/libmpg123/libmpg123.la &&
   cp src/libmpg123/.libs/libmpg123.a "$prefix/lib/" &&
   cp src/libmpg123/mpg123.h src/libmpg123/fmt123.h "$prefix/include/")
  # speexdsp (the sound system's resampler), its library and headers only,
  # in floating point like Debian's, no SIMD (wasm has no SSE or NEON).
  (cd src-speexdsp && CFLAGS="$flags" emconfigure ./configure --host=wasm32-unknown-linux-gnu \
     --prefix="$prefix" --disable-shared --enable-static --disable-examples \
     --disable-sse --disable-neon &&
   emmake make -j "$jobs" -C libspeexdsp libspeexdsp.la &&
   emmake make -C libspeexdsp install-libLTLIBRARIES &&
   emmake make -C include install && emmake make install-pkgconfigDATA)
  # libogg and libvorbis (libvorbisfile decodes the music) with their
  # pkg-config files, which the sound system's CMakeLists look for. Their
  # configure scripts, not their CMake files: those find no 16-bit type
  # under emscripten. libvorbis is given libogg's flags (emconfigure points
  # pkg-config at emscripten's own folder).
  (cd src-libogg && CFLAGS="$flags" emconfigure ./configure --host=wasm32-unknown-linux-gnu \
     --prefix="$prefix" --disable-shared --enable-static &&
   emmake make -j "$jobs" -C src && emmake make -C src install-libLTLIBRARIES &&
   emmake make -C include install && emmake make install-pkgconfigDATA)
  (cd src-libvorbis && CFLAGS="$flags" OGG_CFLAGS="-I$prefix/include" OGG_LIBS="-L$prefix/lib -logg" \
     emconfigure ./configure --host=wasm32-unknown-linux-gnu --prefix="$prefix" \
     --disable-shared --enable-static --disable-docs --disable-examples --disable-oggtest &&
   emmake make -j "$jobs" -C lib && emmake make -C lib install-libLTLIBRARIES &&
   emmake make -C include install && emmake make install-pkgconfigDATA)
  touch "$prefix/.complete"
  exec 1>&3 2>&1
fi
flock -u 9

mkdir -p "$(dirname "$link")"
ln -sfn "$prefix" "$link"
echo "Web libraries: $link -> $prefix"
