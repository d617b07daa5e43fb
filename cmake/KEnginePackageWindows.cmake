# kengine_package_windows(<name> VERSION <x.y.z> TITLE <text> SUMMARY <text>
#     VENDOR <text> [ICON <png>] [LICENSE <file>] [DOCS <file>...]
#     [CONTACT <text>] [HOMEPAGE <url>])
#
# The Windows packages of a program made with kengine_add_program, through
# CPack; the target `dist` writes them into KENGINE_DIST_DIR (default: dist/
# in the top source folder):
#
#   <name>-<version>-windows-x86_64.zip        a portable folder: the program,
#       the DLLs it needs (mpg123, LGPL: a player may replace it), Res/ and
#       licenses/ with the licence of every part inside (the engine, each C
#       library, the MinGW-w64 runtime and GCC's runtime library). Saves go
#       beside the program when its folder can be written.
#   <name>-<version>-windows-x86_64-setup.exe  an installer (NSIS) of the
#       same files into Program Files, with a Start-menu entry and an
#       uninstaller; the uninstaller removes what it installed and leaves
#       the player's saves in %APPDATA%\<name>.
#
# kengine_package_program (KEnginePackage.cmake) calls this on Windows with
# its arguments checked and their defaults filled in.
include_guard(GLOBAL)

if(NOT KENGINE_LICENSE_DIR)
  get_filename_component(KENGINE_LICENSE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
set(KENGINE_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where the dist target writes the packages")
set(KENGINE_PACKAGE_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kengine_package_windows name)
  cmake_parse_arguments(P "" "VERSION;TITLE;SUMMARY;ICON;LICENSE;CONTACT;VENDOR;HOMEPAGE"
                        "DOCS" ${ARGN})
  get_target_property(resources ${name} KENGINE_RESOURCES)

  install(TARGETS ${name} RUNTIME DESTINATION .)
  install(FILES ${KENGINE_WINDOWS_DLLS} DESTINATION .)
  if(resources)
    install(DIRECTORY ${resources}/ DESTINATION Res)
  endif()
  if(P_LICENSE)
    install(FILES ${P_LICENSE} DESTINATION . RENAME LICENSE.txt)
  endif()
  foreach(doc ${P_DOCS})
    install(FILES ${doc} DESTINATION .)
  endforeach()
  # The licences: the engine's, those of the libraries built in (kept with
  # them by scripts/build-windows-libs.sh, the MinGW-w64 runtime and GCC's
  # runtime library among them) and the project's notices when it has them.
  if(EXISTS ${KENGINE_LICENSE_DIR}/LICENSE)
    install(FILES ${KENGINE_LICENSE_DIR}/LICENSE DESTINATION licenses RENAME KEngine-LICENSE.txt)
  endif()
  if(IS_DIRECTORY ${KENGINE_LICENSE_DIR}/THIRD-PARTY-LICENSES)
    install(DIRECTORY ${KENGINE_LICENSE_DIR}/THIRD-PARTY-LICENSES/ DESTINATION licenses)
  endif()
  install(DIRECTORY ${KENGINE_WINDOWS_LIBS_REAL}/share/licenses/ DESTINATION licenses/windows-libraries)
  file(READ ${KENGINE_WINDOWS_LIBS_REAL}/VERSIONS versions)
  string(STRIP "${versions}" versions)
  configure_file(${KENGINE_PACKAGE_WINDOWS_DIR}/windows/NOTICE-windows.txt.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}-NOTICE-windows.txt @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}-NOTICE-windows.txt DESTINATION licenses
          RENAME NOTICE-windows.txt)

  set(base ${name}-${P_VERSION}-windows-x86_64)
  set_property(GLOBAL PROPERTY KENGINE_PACKAGE_WINDOWS_ZIP ${base}.zip)
  set_property(GLOBAL PROPERTY KENGINE_PACKAGE_WINDOWS_SETUP ${base}-setup.exe)

  set(CPACK_PACKAGE_NAME ${name})
  set(CPACK_PACKAGE_VERSION ${P_VERSION})
  set(CPACK_PACKAGE_VENDOR "${P_VENDOR}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${P_SUMMARY}")
  if(P_CONTACT)
    set(CPACK_PACKAGE_CONTACT "${P_CONTACT}")
  endif()
  if(P_HOMEPAGE)
    set(CPACK_PACKAGE_HOMEPAGE_URL "${P_HOMEPAGE}")
  endif()
  if(P_LICENSE)
    set(CPACK_RESOURCE_FILE_LICENSE ${P_LICENSE})
  endif()
  set(CPACK_PACKAGE_DIRECTORY ${KENGINE_DIST_DIR})
  set(CPACK_PACKAGE_FILE_NAME ${base})
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_KENGINE_WINDOWS_BASE ${base})
  set(CPACK_PROJECT_CONFIG_FILE ${KENGINE_PACKAGE_WINDOWS_DIR}/KEnginePackageWindowsGenerators.cmake)

  # The installer: Program Files (64-bit), a Start-menu entry for the
  # program, the program's icon for the installer and in Add/Remove Programs.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "${P_TITLE}")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME "${P_TITLE}")
  set(CPACK_NSIS_DISPLAY_NAME "${P_TITLE}")
  set(CPACK_PACKAGE_EXECUTABLES ${name} "${P_TITLE}")
  set(CPACK_NSIS_INSTALLED_ICON_NAME ${name}.exe)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  # A 64-bit installer for a 64-bit program (NSIS's amd64 stubs): it runs
  # where the program runs, Wine without its 32-bit part included.
  set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  if(P_ICON)
    # The icon the program carries (kengine_add_program made it).
    set(icon ${CMAKE_CURRENT_BINARY_DIR}/${name}_windows/${name}.ico)
    if(EXISTS ${icon} OR TARGET ${name})
      set(CPACK_NSIS_MUI_ICON ${icon})
      set(CPACK_NSIS_MUI_UNIICON ${icon})
    endif()
  endif()
  include(CPack)

  add_custom_target(dist
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
    DEPENDS ${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Packing ${base}.zip and ${base}-setup.exe into ${KENGINE_DIST_DIR}"
    VERBATIM)
endfunction()
