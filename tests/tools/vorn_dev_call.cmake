# vorn(<out var> <expected exit code> args...): runs vorn-dev (VORN_DEV) with args, fails the test
# unless it exits with the expected code, and sets <out var> to its standard output.
function(vorn out expected)
  execute_process(COMMAND ${VORN_DEV} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "vorn-dev ${ARGN} exited with ${rc}, not ${expected}:\n${text}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
