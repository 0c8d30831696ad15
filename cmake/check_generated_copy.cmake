# Fails when the source tree's copy of a generated file (COPY) differs from a fresh one (FRESH),
# naming both, so whoever changed the program sees which copy to renew. WHAT says what changed.
#   cmake -DFRESH=<file> -DCOPY=<file> -DWHAT=<words> -P check_generated_copy.cmake
foreach(var FRESH COPY WHAT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_generated_copy: ${var} not set")
  endif()
endforeach()
if(NOT EXISTS "${FRESH}")
  message(FATAL_ERROR "check_generated_copy: no fresh file ${FRESH}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${FRESH}" "${COPY}" RESULT_VARIABLE differs)
if(differs)
  # One unwrapped line, so the copy command can be read off it.
  message(NOTICE "${WHAT} changed: copy ${FRESH} to ${COPY}")
  message(FATAL_ERROR "stale source copy")
endif()
