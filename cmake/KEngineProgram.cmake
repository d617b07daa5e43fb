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
# INSTALL also installs it: the program and a copy of its resources in
# <prefix>/lib/<name>/, and <prefix>/bin/<name> as a link to it (the program
# finds its folder through the link, so it runs from anywhere).
#
# Used by the engine's own tree and by the installed package alike.
include_guard(GLOBAL)
include(GNUInstallDirs)

function(kengine_add_program name)
  cmake_parse_arguments(P "INSTALL" "RESOURCES;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "kengine_add_program(${name}): SOURCES is empty")
  endif()
  if(NOT P_OUTPUT_DIRECTORY)
    set(P_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/${name})
  endif()
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE KEngine::program ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})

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
