# Linux on 64-bit ARM, built with Debian's cross compiler
# (g++-aarch64-linux-gnu) against the sysroot of Debian's arm64 libraries
# that scripts/arm64-sysroot.sh gathers:
#
#   cmake -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         -DKENGINE_SYSROOT=<the sysroot>
#
# The compiler keeps its own C and C++ runtime (/usr/aarch64-linux-gnu); the
# sysroot gives the other libraries. Programs run under qemu-aarch64 with the
# sysroot as their root (CMAKE_CROSSCOMPILING_EMULATOR), which is how the
# tests run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT KENGINE_SYSROOT)
  set(KENGINE_SYSROOT $ENV{KENGINE_SYSROOT})
endif()
if(NOT KENGINE_SYSROOT OR NOT EXISTS ${KENGINE_SYSROOT}/usr/include/SDL2/SDL.h)
  message(FATAL_ERROR "KENGINE_SYSROOT (${KENGINE_SYSROOT}) is not an arm64 sysroot: make one with scripts/arm64-sysroot.sh")
endif()
get_filename_component(KENGINE_SYSROOT ${KENGINE_SYSROOT} ABSOLUTE)
# Try-compile projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KENGINE_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${KENGINE_SYSROOT} /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files and prefixes their paths.
set(ENV{PKG_CONFIG_LIBDIR}
    ${KENGINE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${KENGINE_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KENGINE_SYSROOT})

# Debian puts a library's machine-specific headers (libjpeg's jconfig.h) in
# the multiarch folder, which the compiler searches only in its own root.
foreach(lang C CXX)
  set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES ${KENGINE_SYSROOT}/usr/include/aarch64-linux-gnu)
endforeach()

# The linker follows the libraries' own dependencies (libSDL2's X11, ...)
# into the sysroot; libpulse finds its private library through a run path
# that names the machine's folder, so that folder is given too.
set(lib_dirs ${KENGINE_SYSROOT}/usr/lib/aarch64-linux-gnu ${KENGINE_SYSROOT}/lib/aarch64-linux-gnu
    ${KENGINE_SYSROOT}/usr/lib/aarch64-linux-gnu/pulseaudio)
string(REPLACE ";" ":" rpath_link "${lib_dirs}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${rpath_link}")
endforeach()

find_program(KENGINE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KENGINE_QEMU_AARCH64};-L;${KENGINE_SYSROOT})
