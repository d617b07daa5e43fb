# cmake --install: the engine's libraries and headers, the desktop host's
# main() (libkhost_main.a), the font and glyph bakers, the CMake package
# (find_package(KEngine)) and a pkg-config file (kengine.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Link order for tools that do not read the CMake package: main first, the
# platform last (the pkg-config file groups them anyway).
set(KENGINE_INSTALLED_LIBS
  khost_main khost khost_shared kapp
  kengine_core kengine_graphics kengine_files kengine_sound kengine_sprites kengine_text
  kplatform_audio kplatform_ge kplatform_host)
install(TARGETS kengine_program kplatform ${KENGINE_INSTALLED_LIBS}
  EXPORT KEngineTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS fontbake glyphbake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY app engine platform
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kengine
  FILES_MATCHING PATTERN "*.h")

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KEngine)
install(EXPORT KEngineTargets NAMESPACE KEngine:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KEngineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KEngineConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KEngineConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KEngineConfig.cmake ${PROJECT_BINARY_DIR}/KEngineConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/KEngineProgram.cmake
  ${PROJECT_SOURCE_DIR}/cmake/KEnginePackage.cmake
  ${PROJECT_SOURCE_DIR}/cmake/KEnginePackageGenerators.cmake
  DESTINATION ${package_dir})
# The licences a game's packages carry (kengine_package_program).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kengine)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/THIRD-PARTY-LICENSES DESTINATION ${CMAKE_INSTALL_DATADIR}/kengine)

set(KENGINE_PC_LIBS "")
foreach(lib ${KENGINE_INSTALLED_LIBS})
  string(APPEND KENGINE_PC_LIBS " -l${lib}")
endforeach()
string(STRIP "${KENGINE_PC_LIBS}" KENGINE_PC_LIBS)
# The prefix is written at install time, so cmake --install --prefix holds.
configure_file(${PROJECT_SOURCE_DIR}/cmake/kengine.pc.in ${PROJECT_BINARY_DIR}/kengine.pc.in @ONLY)
install(CODE "
  set(CMAKE_INSTALL_PREFIX_AT_BUILD \"${CMAKE_INSTALL_PREFIX}\")
  file(READ \"${PROJECT_BINARY_DIR}/kengine.pc.in\" pc)
  string(REPLACE \"prefix=\${CMAKE_INSTALL_PREFIX_AT_BUILD}\" \"prefix=\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kengine.pc\" \"\${pc}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kengine.pc\")
")
