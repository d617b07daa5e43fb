# The C libraries of the web build, as imported targets with the names the
# desktop build gets from find_package and pkg-config, so the engine's
# CMakeLists link them the same way on both hosts.
set(KENGINE_WEB_LIBS "" CACHE PATH "Prefix of the libraries built for the web (scripts/build-web-libs.sh)")
if(NOT EXISTS "${KENGINE_WEB_LIBS}/lib/libz.a")
  message(FATAL_ERROR "KENGINE_WEB_LIBS (${KENGINE_WEB_LIBS}) holds no web libraries; "
                      "run scripts/build-web-libs.sh first (make web does)")
endif()

function(kengine_web_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${KENGINE_WEB_LIBS}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${KENGINE_WEB_LIBS}/include")
endfunction()

kengine_web_library(ZLIB::ZLIB libz.a)
kengine_web_library(PNG::PNG libpng16.a)
set_target_properties(PNG::PNG PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
kengine_web_library(JPEG::JPEG libjpeg.a)
kengine_web_library(GIF::GIF libgif.a)
kengine_web_library(PkgConfig::MINIZIP libminizip.a)
set_target_properties(PkgConfig::MINIZIP PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${KENGINE_WEB_LIBS}/include/minizip;${KENGINE_WEB_LIBS}/include"
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
kengine_web_library(PkgConfig::MPG123 libmpg123.a)

# The sound system finds speexdsp and vorbisfile/vorbis/ogg with
# pkg_check_modules, as on the desktop: the host's pkg-config reads only the
# prefix's .pc files, and the prefix is a find root so that the libraries
# those name are taken where they are (the toolchain searches its roots only;
# the .pc files name the prefix by its real path, not by the link to it).
file(REAL_PATH "${KENGINE_WEB_LIBS}" _kengine_web_libs_real)
set(ENV{PKG_CONFIG_LIBDIR} "${_kengine_web_libs_real}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH "${_kengine_web_libs_real}")
find_package(PkgConfig REQUIRED)
