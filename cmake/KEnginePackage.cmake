# kengine_package_program(<name>
#     [VERSION <x.y.z>]            default: the project's version
#     [TITLE <text>]               the menu entry's name (default: <name>)
#     [SUMMARY <text>]             one line: the package's description
#     [ICON <png>]                 the program's icon (menu entry, packages)
#     [DESKTOP_FILE <file>]        a desktop entry of your own (default: made
#                                  from TITLE and SUMMARY)
#     [LICENSE <file>]             the game's own licence
#     [DOCS <file>...]             more files for the package's documentation
#     [CONTACT <text>] [VENDOR <text>] [HOMEPAGE <url>])
#
# Packages a program made with kengine_add_program through CPack; the target
# `dist` writes them into KENGINE_DIST_DIR (default: dist/ in the top source
# folder):
#
#   <name>-<version>-linux-<arch>.tar.gz   a folder that runs from anywhere:
#       the program, Res/, the licences and lib/ with every library the
#       program links that is not the C library or a usual desktop library
#       (X11, Wayland, ALSA, PulseAudio, OpenGL): the program finds them
#       through its run path $ORIGIN/lib, so a player may replace a library
#       (mpg123 is LGPL) by replacing its file
#   <name>_<version>_<debian arch>.deb     (native builds only) the program in
#       /usr/lib/games/<name>/ beside its Res/, /usr/games/<name> to start it,
#       the desktop entry and icon, the licences in /usr/share/doc/<name>/;
#       its dependencies are computed from the binary by dpkg-shlibdeps
#
# One program per build tree (CPack writes one configuration). Windows builds
# take their packages from KEnginePackageWindows.cmake, which defines
# kengine_package_windows() with the same arguments.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The licence texts every package of a program on the engine carries (LICENSE
# and THIRD-PARTY-LICENSES/): the source tree's top folder, or what the
# installed package's KEngineConfig.cmake names.
if(NOT KENGINE_LICENSE_DIR)
  get_filename_component(KENGINE_LICENSE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()

set(KENGINE_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where the dist target writes the packages")

# Libraries the .tar.gz carries (file-name patterns); everything else the
# program needs is the C and C++ runtime (glibc, libstdc++ and libgcc_s of the
# build machine's versions or newer) or part of every desktop. The C++
# runtime stays the system's: the graphics drivers SDL loads use it too, and
# an older copy found first would break a newer driver.
set(KENGINE_BUNDLED_LIBRARIES
  "^libSDL2-2\\.0\\.so" "^libpng16\\.so" "^libjpeg\\.so" "^libgif\\.so" "^libminizip\\.so"
  "^libmpg123\\.so" "^libspeexdsp\\.so" "^libogg\\.so" "^libvorbis\\.so" "^libvorbisfile\\.so"
  "^libz\\.so" "^libsamplerate\\.so" "^libdecor-0\\.so")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  include(${CMAKE_CURRENT_LIST_DIR}/KEnginePackageWindows.cmake OPTIONAL)
endif()

function(kengine_package_program name)
  cmake_parse_arguments(P "" "VERSION;TITLE;SUMMARY;ICON;DESKTOP_FILE;LICENSE;CONTACT;VENDOR;HOMEPAGE"
                        "DOCS" ${ARGN})
  if(NOT TARGET ${name})
    message(FATAL_ERROR "kengine_package_program(${name}): no such program; make it with kengine_add_program first")
  endif()
  get_property(done GLOBAL PROPERTY KENGINE_PACKAGED_PROGRAM)
  if(done)
    message(FATAL_ERROR "kengine_package_program(${name}): ${done} is packaged already; one program per build tree")
  endif()
  set_property(GLOBAL PROPERTY KENGINE_PACKAGED_PROGRAM ${name})
  if(NOT P_VERSION)
    set(P_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT P_VERSION)
    message(FATAL_ERROR "kengine_package_program(${name}): no VERSION and no project(... VERSION ...)")
  endif()
  if(NOT P_TITLE)
    set(P_TITLE ${name})
  endif()
  if(NOT P_SUMMARY)
    set(P_SUMMARY "${P_TITLE}, a game")
  endif()
  if(NOT P_VENDOR)
    set(P_VENDOR "the ${P_TITLE} developers")
  endif()
  if(NOT P_CONTACT)
    set(P_CONTACT "${P_VENDOR}")
  endif()
  foreach(file ICON DESKTOP_FILE LICENSE)
    if(P_${file})
      get_filename_component(P_${file} ${P_${file}} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${P_${file}})
        message(FATAL_ERROR "kengine_package_program(${name}): ${file} ${P_${file}} does not exist")
      endif()
    endif()
  endforeach()
  set(docs "")
  foreach(doc ${P_DOCS})
    get_filename_component(doc ${doc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND docs ${doc})
  endforeach()
  get_target_property(resources ${name} KENGINE_RESOURCES)

  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    if(NOT COMMAND kengine_package_windows)
      message(FATAL_ERROR "kengine_package_program(${name}): no Windows packaging (KEnginePackageWindows.cmake)")
    endif()
    kengine_package_windows(${name} VERSION ${P_VERSION} TITLE "${P_TITLE}" SUMMARY "${P_SUMMARY}"
      VENDOR "${P_VENDOR}" CONTACT "${P_CONTACT}" HOMEPAGE "${P_HOMEPAGE}" ICON "${P_ICON}"
      LICENSE "${P_LICENSE}" DOCS ${docs})
    return()
  endif()

  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(arch arm64)
    set(deb_arch arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(arch x86_64)
    set(deb_arch amd64)
  else()
    set(arch ${CMAKE_SYSTEM_PROCESSOR})
    set(deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()

  # The desktop entry: the maker's, or one made from the title.
  if(P_DESKTOP_FILE)
    set(desktop ${P_DESKTOP_FILE})
  else()
    set(desktop ${CMAKE_CURRENT_BINARY_DIR}/${name}.desktop)
    set(icon_line "")
    if(P_ICON)
      set(icon_line "Icon=${name}\n")
    endif()
    file(WRITE ${desktop} "[Desktop Entry]\nType=Application\nName=${P_TITLE}\n"
      "Comment=${P_SUMMARY}\nExec=${name}\n${icon_line}Terminal=false\nCategories=Game;\n")
  endif()

  # The program finds lib/ through DT_RPATH, which, unlike DT_RUNPATH, also
  # serves the libraries' own dependencies (libSDL2's libdecor, libpng's libz).
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/lib")
  target_link_options(${name} PRIVATE -Wl,--disable-new-dtags)

  # The folder archive: component <name>_portable, at the archive's top.
  set(portable ${name}_portable)
  install(TARGETS ${name} RUNTIME DESTINATION . COMPONENT ${portable} EXCLUDE_FROM_ALL)
  if(resources)
    install(DIRECTORY ${resources}/ DESTINATION Res COMPONENT ${portable} EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${KENGINE_LICENSE_DIR}/LICENSE DESTINATION licenses RENAME KEngine-LICENSE.txt
    COMPONENT ${portable} EXCLUDE_FROM_ALL)
  install(DIRECTORY ${KENGINE_LICENSE_DIR}/THIRD-PARTY-LICENSES/ DESTINATION licenses
    COMPONENT ${portable} EXCLUDE_FROM_ALL)
  if(P_LICENSE)
    install(FILES ${P_LICENSE} DESTINATION . COMPONENT ${portable} EXCLUDE_FROM_ALL)
  endif()
  if(docs)
    install(FILES ${docs} DESTINATION . COMPONENT ${portable} EXCLUDE_FROM_ALL)
  endif()
  if(P_ICON)
    install(FILES ${P_ICON} DESTINATION . RENAME ${name}.png COMPONENT ${portable} EXCLUDE_FROM_ALL)
  endif()
  # The libraries, found as the program's loader would find them (the
  # cross build's through its library folders) and copied with their real
  # names under the names the program asks for.
  # Bracket arguments keep the patterns' backslashes as they are.
  set(include_regexes "")
  foreach(regex ${KENGINE_BUNDLED_LIBRARIES})
    string(APPEND include_regexes " [=[${regex}]=]")
  endforeach()
  set(search_dirs "")
  foreach(dir ${CMAKE_FIND_ROOT_PATH})
    list(APPEND search_dirs ${dir}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} ${dir}/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  endforeach()
  install(CODE "
    file(GET_RUNTIME_DEPENDENCIES
      EXECUTABLES \"$<TARGET_FILE:${name}>\"
      RESOLVED_DEPENDENCIES_VAR found
      UNRESOLVED_DEPENDENCIES_VAR missing
      DIRECTORIES ${search_dirs}
      PRE_INCLUDE_REGEXES ${include_regexes}
      PRE_EXCLUDE_REGEXES \".*\")
    if(missing)
      message(FATAL_ERROR \"${name}: libraries to bundle that were not found: \${missing}\")
    endif()
    set(lib_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib\")
    file(MAKE_DIRECTORY \"\${lib_dir}\")
    foreach(lib \${found})
      get_filename_component(soname \"\${lib}\" NAME)
      message(STATUS \"Bundling: \${lib_dir}/\${soname}\")
      file(COPY_FILE \"\${lib}\" \"\${lib_dir}/\${soname}\" ONLY_IF_DIFFERENT)
    endforeach()
  " COMPONENT ${portable} EXCLUDE_FROM_ALL)

  # The Debian package: component <name>_system, under /usr.
  set(system ${name}_system)
  set(folder lib/games/${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${folder} COMPONENT ${system} EXCLUDE_FROM_ALL)
  if(resources)
    install(DIRECTORY ${resources}/ DESTINATION ${folder}/Res COMPONENT ${system} EXCLUDE_FROM_ALL)
  endif()
  # The libraries are the system's: no run path.
  install(CODE "
    file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/${name}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games\")
    file(CREATE_LINK \"../${folder}/${name}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/${name}\" SYMBOLIC)
  " COMPONENT ${system} EXCLUDE_FROM_ALL)
  install(FILES ${desktop} DESTINATION share/applications RENAME ${name}.desktop
    COMPONENT ${system} EXCLUDE_FROM_ALL)
  if(P_ICON)
    install(FILES ${P_ICON} DESTINATION share/pixmaps RENAME ${name}.png COMPONENT ${system} EXCLUDE_FROM_ALL)
  endif()
  set(doc_dir share/doc/${name})
  install(FILES ${KENGINE_LICENSE_DIR}/LICENSE DESTINATION ${doc_dir}/licenses RENAME KEngine-LICENSE.txt
    COMPONENT ${system} EXCLUDE_FROM_ALL)
  install(DIRECTORY ${KENGINE_LICENSE_DIR}/THIRD-PARTY-LICENSES/ DESTINATION ${doc_dir}/licenses
    COMPONENT ${system} EXCLUDE_FROM_ALL)
  if(P_LICENSE)
    install(FILES ${P_LICENSE} DESTINATION ${doc_dir} RENAME copyright COMPONENT ${system} EXCLUDE_FROM_ALL)
  endif()
  if(docs)
    install(FILES ${docs} DESTINATION ${doc_dir} COMPONENT ${system} EXCLUDE_FROM_ALL)
  endif()

  # The packages' file names, for tests.
  set_property(GLOBAL PROPERTY KENGINE_PACKAGE_ARCHIVE ${name}-${P_VERSION}-linux-${arch}.tar.gz)
  set(dist_files ${CMAKE_BINARY_DIR}/cpack/${name}-${P_VERSION}-linux-${arch}.tar.gz)
  if(NOT CMAKE_CROSSCOMPILING)
    set_property(GLOBAL PROPERTY KENGINE_PACKAGE_DEB ${name}_${P_VERSION}_${deb_arch}.deb)
    list(APPEND dist_files ${CMAKE_BINARY_DIR}/cpack/${name}_${P_VERSION}_${deb_arch}.deb)
  endif()

  set(CPACK_PACKAGE_NAME ${name})
  set(CPACK_PACKAGE_VERSION ${P_VERSION})
  set(CPACK_PACKAGE_VENDOR "${P_VENDOR}")
  set(CPACK_PACKAGE_CONTACT "${P_CONTACT}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${P_SUMMARY}")
  if(P_HOMEPAGE)
    set(CPACK_PACKAGE_HOMEPAGE_URL "${P_HOMEPAGE}")
  endif()
  if(P_LICENSE)
    set(CPACK_RESOURCE_FILE_LICENSE ${P_LICENSE})
  endif()
  set(CPACK_PACKAGE_DIRECTORY ${KENGINE_DIST_DIR})
  set(CPACK_STRIP_FILES ON)
  set(CPACK_THREADS 0)
  # Each generator packs one component (chosen in the project file below).
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL ${portable} ${system})
  set(CPACK_KENGINE_PORTABLE ${portable})
  set(CPACK_KENGINE_SYSTEM ${system})
  set(CPACK_KENGINE_ARCHIVE_NAME ${name}-${P_VERSION}-linux-${arch})

  set(CPACK_DEBIAN_FILE_NAME ${name}_${P_VERSION}_${deb_arch}.deb)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${P_SUMMARY}")

  # dpkg-shlibdeps reads the host's package database: a cross build makes
  # the folder archive only.
  if(CMAKE_CROSSCOMPILING)
    set(CPACK_GENERATOR TGZ)
  else()
    set(CPACK_GENERATOR TGZ DEB)
  endif()
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KEnginePackageGenerators.cmake)
  include(CPack)

  # CPack's staging folder is left in the build, not among the packages.
  add_custom_target(dist
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
      -B ${CMAKE_BINARY_DIR}/cpack
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KENGINE_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dist_files} ${KENGINE_DIST_DIR}
    DEPENDS ${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Packaging ${name} ${P_VERSION} into ${KENGINE_DIST_DIR}"
    VERBATIM)
endfunction()
