# Writes the pages' service worker (service_worker.js) into FOLDER from
# TEMPLATE, its cache named PREFIX-VERSION-HASH, HASH made of the folder's
# page files as they are now: every build that changes a page's files
# changes the name, so browsers take the new files at their next visit and
# drop the old cache.
#
#   cmake -DTEMPLATE=... -DFOLDER=... -DPREFIX=... -DVERSION=... -P write_service_worker.cmake
file(GLOB files LIST_DIRECTORIES false RELATIVE ${FOLDER}
     ${FOLDER}/*.html ${FOLDER}/*.js ${FOLDER}/*.wasm ${FOLDER}/*.data ${FOLDER}/*.css
     ${FOLDER}/*.webmanifest ${FOLDER}/*.png)
list(REMOVE_ITEM files service_worker.js)
list(SORT files)
set(hashes "")
foreach(f ${files})
  file(SHA256 ${FOLDER}/${f} h)
  string(APPEND hashes "${f} ${h}\n")
endforeach()
string(SHA256 all "${hashes}")
string(SUBSTRING ${all} 0 12 all)
set(KENGINE_WEB_CACHE_PREFIX "${PREFIX}-")
set(KENGINE_WEB_CACHE_VERSION "${VERSION}-${all}")
configure_file(${TEMPLATE} ${FOLDER}/service_worker.js @ONLY)
