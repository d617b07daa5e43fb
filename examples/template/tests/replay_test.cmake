# Plays REPLAY headless up to FRAME, saves that frame as ACTUAL and compares
# it with GOLDEN (pixel for pixel; a difference picture is written beside
# ACTUAL). With MYGAME_REBASELINE=1 in the environment ACTUAL becomes GOLDEN.
math(EXPR last "${FRAME} + 1")
execute_process(
  COMMAND ${PROGRAM} --headless --replay ${REPLAY} --frames ${last} --screenshot-at ${FRAME}:${ACTUAL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with status ${status}")
endif()
if("$ENV{MYGAME_REBASELINE}" STREQUAL "1")
  file(COPY_FILE ${ACTUAL} ${GOLDEN})
  message(STATUS "rebaselined ${GOLDEN}")
  return()
endif()
execute_process(COMMAND ${SAME_PICTURE} ${GOLDEN} ${ACTUAL} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the frame differs from ${GOLDEN}")
endif()
