# kengine_add_program(<name> SOURCES <sources>... [RESOURCES <folder>] [LIBS <libs>...]
#                     [OUTPUT_DIRECTORY <folder>] [INSTALL])
#
# A program on the engine: your launcher and application linked with the
# desktop host (its main() and command line), the start-up code and every
# engine library. It runs in its own folder, where the engine reads
# resources from "Res/":
#
#   <build>/bin/<name>/<name>     the program
#   <build>/bin/<name>/Res        a link to the RESOURCES folder
#
# so no program name can collide with a folder of the build tree, and each
# program sees only its own resources. OUTPUT_DIRECTORY puts the program (and
# its Res link) in another folder instead.
#
# ICON <picture.png> gives the program that picture as its icon where the
# system shows one (Windows: in the .exe, made by the native build's
# iconmake).
#
# On Windows the program is a GUI program (no console window) with its
# icon, version information (the project's version) and a manifest (display
# scaling, UTF-8); the DLLs it needs are copied beside it.
#
# INSTALL also installs it: the program and a copy of its resources in
# <prefix>/lib/<name>/, and <prefix>/bin/<name> as a link to it (the program
# finds its folder through the link, so it runs from anywhere).
#
# Used by the engine's own tree and by the installed package alike.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(KENGINE_PROGRAM_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/windows)

# The Windows side of a program: GUI subsystem, resources, DLLs beside it.
function(kengine_windows_program name icon folder)
  set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE TRUE)
  set(KENGINE_RC_NAME ${name})
  set(KENGINE_RC_TITLE ${name})
  set(version "${PROJECT_VERSION}")
  if(NOT version)
    set(version 0.0.0)
  endif()
  string(REGEX MATCHALL "[0-9]+" parts "${version}.0.0.0")
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "," KENGINE_RC_VERSION_COMMAS)
  list(JOIN parts "." KENGINE_RC_VERSION_DOTS)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_windows)
  set(KENGINE_RC_MANIFEST ${dir}/${name}.manifest)
  set(KENGINE_RC_ICON_LINE "")
  if(icon)
    get_filename_component(icon ${icon} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(KENGINE_RC_ICON_LINE "1 ICON \"${dir}/${name}.ico\"")
    add_custom_command(OUTPUT ${dir}/${name}.ico
      COMMAND ${KENGINE_ICONMAKE} ${icon} ${dir}/${name}.ico
      DEPENDS ${icon} VERBATIM)
    set_source_files_properties(${dir}/${name}.rc PROPERTIES OBJECT_DEPENDS ${dir}/${name}.ico)
  endif()
  configure_file(${KENGINE_PROGRAM_TEMPLATES}/program.manifest.in ${KENGINE_RC_MANIFEST} @ONLY)
  configure_file(${KENGINE_PROGRAM_TEMPLATES}/program.rc.in ${dir}/${name}.rc @ONLY)
  target_sources(${name} PRIVATE ${dir}/${name}.rc)
  if(KENGINE_WINDOWS_DLLS)
    file(COPY ${KENGINE_WINDOWS_DLLS} DESTINATION ${folder})
  endif()
endfunction()

function(kengine_add_program name)
  cmake_parse_arguments(P "INSTALL" "RESOURCES;OUTPUT_DIRECTORY;ICON" "SOURCES;LIBS" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "kengine_add_program(${name}): SOURCES is empty")
  endif()
  if(NOT P_OUTPUT_DIRECTORY)
    set(P_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/${name})
  endif()
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE KEngine::program ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  if(WIN32)
    kengine_windows_program(${name} "${P_ICON}" ${P_OUTPUT_DIRECTORY})
  endif()

  if(P_RESOURCES)
    get_filename_component(resources ${P_RESOURCES} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${resources})
      message(FATAL_ERROR "kengine_add_program(${name}): RESOURCES ${resources} is not a folder")
    endif()
    # A link rather than a copy: a picture edited in the source folder is what
    # the next run (or --watch) sees.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${resources} ${P_OUTPUT_DIRECTORY}/Res
      VERBATIM)
    # For kengine_package_program.
    set_target_properties(${name} PROPERTIES KENGINE_RESOURCES ${resources})
  endif()

  if(P_INSTALL)
    set(folder ${CMAKE_INSTALL_LIBDIR}/${name})
    install(TARGETS ${name} RUNTIME DESTINATION ${folder})
    if(P_RESOURCES)
      install(DIRECTORY ${resources}/ DESTINATION ${folder}/Res)
    endif()
    # The link is relative, so the prefix may move (cmake --install --prefix, DESTDIR).
    file(RELATIVE_PATH target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${folder}/${name})
    install(CODE "
      set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bindir}\")
      message(STATUS \"Installing: \${bindir}/${name} -> ${target}\")
      file(CREATE_LINK \"${target}\" \"\${bindir}/${name}\" SYMBOLIC)
    ")
  endif()
endfunction()
