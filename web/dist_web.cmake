# Writes OUT/MAIN-VERSION-web.zip from the pages in FOLDER: MAIN's page as
# index.html at the root with its programs (threaded and single-threaded),
# data and the files every page shares; the other PAGES (comma-separated)
# with a copy of those files and the list of pages in examples/. Nothing in
# it needs a server of ours: any static host, or a game portal's HTML game
# upload, serves it as it is.
#
#   cmake -DFOLDER=... -DMAIN=... -DPAGES=a,b -DVERSION=... -DPREFIX=...
#         -DSOURCE=<web sources> -DOUT=... -P dist_web.cmake
set(stage ${FOLDER}/dist-web)
set(zip ${OUT}/${MAIN}-${VERSION}-web.zip)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/examples ${OUT})
string(REPLACE "," ";" pages "${PAGES}")

set(shared page.js page.css audio_worklet.js icon-192.png icon-512.png)
function(take from to)
  if(NOT EXISTS ${FOLDER}/${from})
    message(FATAL_ERROR "dist-web: ${FOLDER}/${from} is missing; make web builds it")
  endif()
  configure_file(${FOLDER}/${from} ${stage}/${to} COPYONLY)
endfunction()
function(take_program name into)
  foreach(suffix .js .wasm .worker.js -st.js -st.wasm .data .data.js .webmanifest)
    take(${name}${suffix} ${into}${name}${suffix})
  endforeach()
endfunction()

# The root: the main page as index.html, whose "all pages" link leads to the
# examples' list, and whose app starts at index.html.
take_program(${MAIN} "")
foreach(f ${shared})
  take(${f} ${f})
endforeach()
file(READ ${FOLDER}/${MAIN}.html page)
string(REPLACE "href=\"index.html\"" "href=\"examples/index.html\"" page "${page}")
file(WRITE ${stage}/index.html "${page}")
file(READ ${stage}/${MAIN}.webmanifest manifest)
string(REPLACE "\"${MAIN}.html\"" "\"index.html\"" manifest "${manifest}")
file(WRITE ${stage}/${MAIN}.webmanifest "${manifest}")

# The other pages, each folder with its own shared files and service worker.
set(others "")
foreach(p ${pages})
  if(NOT p STREQUAL MAIN)
    list(APPEND others ${p})
    take_program(${p} examples/)
    take(${p}.html examples/${p}.html)
  endif()
endforeach()
foreach(f ${shared})
  take(${f} examples/${f})
endforeach()
file(READ ${FOLDER}/index.html list)
string(REPLACE "href=\"${MAIN}.html\"" "href=\"../index.html\"" list "${list}")
file(WRITE ${stage}/examples/index.html "${list}")

foreach(dir ${stage} ${stage}/examples)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${SOURCE}/service_worker.js -DFOLDER=${dir}
                          -DPREFIX=${PREFIX} -DVERSION=${VERSION} -P ${SOURCE}/write_service_worker.cmake
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dist-web: cannot write the service worker in ${dir}")
  endif()
endforeach()

file(REMOVE ${zip})
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT entries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${entries}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed OR NOT EXISTS ${zip})
  message(FATAL_ERROR "dist-web: cannot write ${zip}")
endif()
message(STATUS "Web zip: ${zip}")
