# Runs vorn-dev and checks its exit code and what it prints.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -DARGS=<arguments joined with |>
#       -DRC=<expected exit code> [-DMESSAGE=<regex>] [-DFIFO=<path>] [-DMAX_SECONDS=<n>]
#       -P expect_exit.cmake
# With RC 2 (bad use) standard output must be empty and standard error exactly one line,
# "vorn-dev: " and a message (matching MESSAGE when given); with another RC, MESSAGE must match
# one line "vorn-dev: ..." of standard error. FIFO makes a named pipe at that path first. A command
# that runs longer than MAX_SECONDS (60 unless given) fails. The command runs in an empty home of
# its own.
string(REPLACE "|" ";" args "${ARGS}")
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}/runtime")
file(CHMOD "${HOME_DIR}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{XDG_CACHE_HOME} "${HOME_DIR}/.cache")
set(ENV{XDG_RUNTIME_DIR} "${HOME_DIR}/runtime")
if(FIFO)
  get_filename_component(fifo_dir "${FIFO}" DIRECTORY)
  file(REMOVE_RECURSE "${fifo_dir}")
  file(MAKE_DIRECTORY "${fifo_dir}")
  execute_process(COMMAND mkfifo "${FIFO}" RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo ${FIFO} failed")
  endif()
endif()
if(NOT MAX_SECONDS)
  set(MAX_SECONDS 60)
endif()
execute_process(COMMAND "${VORN_DEV}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT ${MAX_SECONDS})
set(shown "vorn-dev ${args}\n-- exit: ${rc}\n-- stdout:\n${out}\n-- stderr:\n${err}")
if(NOT rc STREQUAL "${RC}")
  message(FATAL_ERROR "expected exit ${RC}\n${shown}")
endif()
if(RC EQUAL 2)
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "bad use printed on standard output\n${shown}")
  endif()
  if(NOT MESSAGE)
    set(MESSAGE "[^\n]+")
  endif()
  if(NOT err MATCHES "^vorn-dev: ${MESSAGE}\n$")
    message(FATAL_ERROR "expected one line \"vorn-dev: ${MESSAGE}\" on standard error\n${shown}")
  endif()
endif()
if(NOT RC EQUAL 2 AND MESSAGE AND NOT err MATCHES "(^|\n)vorn-dev: ${MESSAGE}\n")
  message(FATAL_ERROR "expected a line \"vorn-dev: ${MESSAGE}\" on standard error\n${shown}")
endif()
