# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers, the
# posix-threads variant (std::thread, std::mutex and std::condition_variable
# through winpthreads; the win32 variant of GCC 12 lacks them).
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DKENGINE_WINDOWS_LIBS=<prefix of scripts/build-windows-libs.sh>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KENGINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KENGINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KENGINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KENGINE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KENGINE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KENGINE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries only from the compiler's own folder and the
# cross-built set; programs (pkg-config, the build's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KENGINE_MINGW_TRIPLE})
if(KENGINE_WINDOWS_LIBS)
  get_filename_component(_kengine_windows_libs "${KENGINE_WINDOWS_LIBS}" REALPATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_kengine_windows_libs}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime and the C++ library go into every program, so a program
# needs no DLL of the compiler beside it (Windows and Wine have none).
# -static takes winpthreads from its archive too; the one DLL a program
# links, mpg123, is named by its import library's full path and stays a DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
