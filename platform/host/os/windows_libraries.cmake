# The C libraries of the Windows build, from the prefix that
# scripts/build-windows-libs.sh fills (the toolchain file makes it a find
# root), under the target names the Linux build gets from find_package and
# pkg-config, so the engine's CMakeLists link them the same way everywhere.
set(KENGINE_WINDOWS_LIBS "" CACHE PATH "Prefix of the libraries built for Windows (scripts/build-windows-libs.sh)")
if(NOT EXISTS "${KENGINE_WINDOWS_LIBS}/lib/libz.a")
  message(FATAL_ERROR "KENGINE_WINDOWS_LIBS (${KENGINE_WINDOWS_LIBS}) holds no Windows libraries; "
                      "run scripts/build-windows-libs.sh first (make windows does)")
endif()
file(REAL_PATH "${KENGINE_WINDOWS_LIBS}" KENGINE_WINDOWS_LIBS_REAL)

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
# The programs' main() is the host's own (it reads the wide command line
# itself): SDL's header must not rename it to SDL_main.
add_compile_definitions(SDL_MAIN_HANDLED)
if(NOT TARGET SDL2::SDL2)
  # Only the static library is built; it is the one every program links.
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  set_target_properties(SDL2::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES SDL2::SDL2-static)
endif()

# pkg-config reads the prefix's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${KENGINE_WINDOWS_LIBS_REAL}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
# minizip is zlib's contrib folder built as it is: named as on the web.
add_library(PkgConfig::MINIZIP STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::MINIZIP PROPERTIES
  IMPORTED_LOCATION "${KENGINE_WINDOWS_LIBS_REAL}/lib/libminizip.a"
  INTERFACE_INCLUDE_DIRECTORIES "${KENGINE_WINDOWS_LIBS_REAL}/include/minizip;${KENGINE_WINDOWS_LIBS_REAL}/include"
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)

# The one DLL the programs need (mpg123, LGPL: a player may replace it).
set(KENGINE_WINDOWS_DLLS "${KENGINE_WINDOWS_LIBS_REAL}/bin/libmpg123-0.dll")

# The native build of this tree: its tools make what the Windows build needs
# on this machine (the examples' assets, the programs' icons).
set(KENGINE_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The native build whose tools make the assets")
set(KENGINE_ICONMAKE "${KENGINE_NATIVE_BUILD}/tools/iconmake/iconmake")
