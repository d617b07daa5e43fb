# Read by cpack once per generator of the Windows packages: the installer's
# file name says what it is.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_KENGINE_WINDOWS_BASE}-setup")
endif()
