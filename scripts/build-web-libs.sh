#!/usr/bin/env bash
# Builds the C libraries the engine uses (zlib with minizip, libpng, libjpeg,
# giflib, mpg123, speexdsp, libogg, libvorbis) for the browser with emscripten, from Debian's source
# packages, into a prefix of static libraries and headers.
#
#   scripts/build-web-libs.sh PREFIX_LINK
#
# The prefix is kept in the user's cache folder, one per set of versions
# ($XDG_CACHE_HOME/wumblez/web-libs/<key>, the key made of the emscripten
# version and the source packages' versions), so a second run, in this clone
# or another, only links PREFIX_LINK to it. Sources come through a private apt
# configuration (a deb-src entry for the archive the machine already uses);
# the machine's own apt sources are left as they are. Nothing else is
# downloaded.
set -euo pipefail

link=${1:?usage: build-web-libs.sh PREFIX_LINK}
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/wumblez/web-libs
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # Debian's acorn for emcc
jobs=${JOBS:-$(nproc)}

# Source package, then the version of the binary package whose version it
# matches on this machine's archive (the same as the desktop build uses).
sources=(zlib libpng1.6 libjpeg-turbo giflib mpg123 speexdsp libogg libvorbis)

# --- a private apt configuration that knows the archive's source packages
apt_dir=$cache_root/apt
mkdir -p "$apt_dir/lists/partial"
sources_list=$apt_dir/sources.list
# The archive, suite and component of the machine's first "deb" entry.
: > "$sources_list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && [ ! -s "$sources_list" ] || continue
  awk '/^URIs:/ {u=$2} /^Suites:/ {s=$2} /^Components:/ {c=$2}
       /^[[:space:]]*$/ {if (u && s && c) exit; u=s=c=""}
       END {if (u && s && c) print "deb-src " u " " s " " c}' "$f" > "$sources_list"
done
if [ ! -s "$sources_list" ] && [ -f /etc/apt/sources.list ]; then
  awk '$1 == "deb" && !done {print "deb-src " $2 " " $3 " " $4; done = 1}' /etc/apt/sources.list > "$sources_list"
fi
[ -s "$sources_list" ] || { echo "build-web-libs: no Debian archive found in /etc/apt" >&2; exit 1; }
apt_opts=(-o "Dir::Etc::SourceList=$sources_list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)

source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

if [ -z "$(source_version zlib)" ]; then
  apt-get "${apt_opts[@]}" update -q >/dev/null
fi

key="emscripten-$(tr -d '"' < /usr/share/emscripten/emscripten-version.txt)"
for s in "${sources[@]}"; do
  v=$(source_version "$s")
  [ -n "$v" ] || { echo "build-web-libs: no source package $s in $(cat "$sources_list")" >&2; exit 1; }
  key="$key-$s-$v"
done
key=$(printf '%s' "$key" | tr ':~+' '___')
prefix=$cache_root/$(printf '%s' "$key" | sha256sum | cut -c1-16)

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
  for s in "${sources[@]}"; do
    # Each file of the source package, checked against the archive's hash.
    # An upstream tarball's detached signature (.asc) is left out: the mirror
    # may lack it and unpacking does not need it.
    apt-get "${apt_opts[@]}" source --print-uris "$s=$(source_version "$s")" |
      awk -F"'" '/^\x27/ {split($3, f, " "); print $2, f[1], f[3]}' |
      while read -r uri file hash; do
        case $file in *.asc) continue ;; esac
        /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$uri" "$file" "$hash"
      done
    dpkg-source --no-check -x "$(ls ${s}_*.dsc | head -1)" "src-$s"
  done
  flags="-O2 -pthread"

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

mkdir -p "$(dirname "$link")"
ln -sfn "$prefix" "$link"
echo "Web libraries: $link -> $prefix"
