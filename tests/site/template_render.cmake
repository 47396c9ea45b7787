# vorn-dev template render over cases of the golden table, then its other arguments and its bad
# use. cmake -DVORN_DEV=<path> -DCASES=<template_cases.json> -DWORK_DIR=<scratch> -P template_render.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${CASES}" json)

set(selected
  expression_writes_its_variable open_blocks_are_named_outermost_first list_loop_reversed_counts_from_the_length
  cycle_with_an_empty_word_alternates now_gives_the_engine_clock custom_delimiters text_forms_of_values)

function(render out_var err_var rc_var)
  execute_process(COMMAND "${VORN_DEV}" template render ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

string(JSON count LENGTH "${json}" cases)
math(EXPR last "${count} - 1")
set(ran 0)
foreach(i RANGE ${last})
  string(JSON name GET "${json}" cases ${i} name)
  if(NOT name IN_LIST selected)
    continue()
  endif()
  math(EXPR ran "${ran} + 1")
  string(JSON template GET "${json}" cases ${i} template)
  file(WRITE "${WORK_DIR}/${name}.html" "${template}")
  set(args "${WORK_DIR}/${name}.html")
  string(JSON vars ERROR_VARIABLE no_vars GET "${json}" cases ${i} vars)
  if(NOT no_vars)
    file(WRITE "${WORK_DIR}/${name}.json" "${vars}")
    list(APPEND args "${WORK_DIR}/${name}.json")
  endif()
  foreach(option now delimiters)
    string(JSON value ERROR_VARIABLE absent GET "${json}" cases ${i} ${option})
    if(NOT absent)
      list(APPEND args "--${option}" "${value}")
    endif()
  endforeach()
  string(JSON expected GET "${json}" cases ${i} output)
  set(expected_err "")
  string(JSON error_count LENGTH "${json}" cases ${i} errors)
  if(error_count GREATER 0)
    math(EXPR last_error "${error_count} - 1")
    foreach(e RANGE ${last_error})
      string(JSON line GET "${json}" cases ${i} errors ${e})
      string(APPEND expected_err "${line}\n")
    endforeach()
  endif()

  render(out err rc ${args})
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL expected_err)
    message(FATAL_ERROR "${name}: exit ${rc}\n--- output:\n${out}\n--- expected:\n${expected}\n"
                        "--- errors:\n${err}--- expected:\n${expected_err}")
  endif()
endforeach()
list(LENGTH selected wanted)
if(NOT ran EQUAL wanted)
  message(FATAL_ERROR "ran ${ran} of the ${wanted} selected cases")
endif()

# --repeat: the output once, the errors of the first run, then the median time.
file(WRITE "${WORK_DIR}/repeat.html" "{% for 1 to 3 %}{% cycle a b %}{% /for %}{{ nope }}")
render(out err rc "${WORK_DIR}/repeat.html" --repeat 5)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "aba"
   OR NOT err MATCHES "^error 3 1 \"nope\" is not a valid variable\nrender_ms [0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "--repeat: exit ${rc}\n${out}\n${err}")
endif()

# Bad use exits 2 and says why.
file(WRITE "${WORK_DIR}/bad.json" "[1, 2]")
foreach(bad
    "render;${WORK_DIR}/missing.html"
    "render;${WORK_DIR}/repeat.html;${WORK_DIR}/bad.json"
    "render;${WORK_DIR}/repeat.html;--delimiters;{% %} {{ }}")
  execute_process(COMMAND "${VORN_DEV}" template ${bad} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^vorn-dev: " OR NOT out STREQUAL "")
    message(FATAL_ERROR "'${bad}' should be bad use: exit ${rc}\n${out}${err}")
  endif()
endforeach()
