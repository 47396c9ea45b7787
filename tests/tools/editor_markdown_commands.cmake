# vorn-dev edit with spaces for tabs: the Markdown commands by their action names, Return, Tab,
# Shift-Tab and Backspace through the editor's key handling, one undo step each, and --timing.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -P editor_markdown_commands.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}/work")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{XDG_RUNTIME_DIR} "${HOME_DIR}")
set(ENV{QT_QPA_PLATFORM} offscreen)

execute_process(COMMAND "${VORN_DEV}" prefs set isSpaceInsteadTabs true RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "prefs set isSpaceInsteadTabs: exit ${rc}")
endif()

set(doc "${HOME_DIR}/work/doc.md")

# run(text out args...): edits a file holding `text` with the arguments.
function(run text out)
  file(WRITE "${doc}" "${text}")
  execute_process(COMMAND "${VORN_DEV}" edit "${doc}" ${ARGN} WORKING_DIRECTORY "${HOME_DIR}/work"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE json ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vorn-dev edit ${ARGN} on '${text}': exit ${rc}\n${err}")
  endif()
  string(STRIP "${json}" json)
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

# expect(json member... expected)
function(expect json)
  # The expected value may be empty, so it is taken by index rather than off the argument list.
  math(EXPR last "${ARGC} - 1")
  set(expected "${ARGV${last}}")
  set(path "")
  if(last GREATER 1)
    math(EXPR before "${last} - 1")
    foreach(i RANGE 1 ${before})
      list(APPEND path "${ARGV${i}}")
    endforeach()
  endif()
  string(JSON value ERROR_VARIABLE error GET "${json}" ${path})
  if(error OR NOT value STREQUAL expected)
    message(FATAL_ERROR "${path}: expected '${expected}', got '${value}' ${error} in\n${json}")
  endif()
endfunction()

# gives(before expected-text args...): the edit of `before` gives `expected-text`.
function(gives before expected)
  run("${before}" out ${ARGN})
  expect("${out}" text "${expected}")
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Inline toggles.
gives("" "****" toggleStrong)
expect("${out}" selection 0 2)
expect("${out}" selection 1 0)
gives("" "" toggleStrong toggleStrong)
gives("**b**" "***b***" select:2:1 toggleEmphasis)
gives("**b**" "**b**" select:2:1 toggleEmphasis toggleEmphasis)
gives("text" "[text]()" select:0:4 toggleLink)
expect("${out}" selection 0 7)
expect("${out}" selection 1 0)

# Block toggles and headings.
gives("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk" "1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n1. j\n2. k"
      select:0:21 toggleOrderedList)
gives("a\n\nb" "* a\n\n* b" select:0:4 toggleUnorderedList)
gives("a\n\nb" "a\n\nb" select:0:4 toggleUnorderedList toggleUnorderedList)
gives("- foo" "* [ ] foo" select:5:0 toggleTaskList)
gives("* [ ] a\n* bcdefg\n- y" "a\n* bcdefg\n- y" select:0:20 toggleTaskList)
gives("### x" "## x" select:5:0 convertToH2)
gives("## x" "x" select:4:0 convertToH2)

# Indentation and inserts.
gives("      six\n\ttab" "  six\ntab" select:0:14 unindent)
gives("1. a\n2. b" "1. a\n    1. b" select:9:0 indent)
gives("ab" "a\n-------\nb" select:1:0 insertHR)

# Return.
gives("- [x] done" "- [x] done\n- [ ] " select:10:0 key:Return)
gives("9. a" "1. a\n2. " select:4:0 key:Return)
expect("${out}" undo 1)
gives("9. a" "9. a" select:4:0 key:Return undo)
expect("${out}" selection 0 4)
gives("> > text" "> > text\n> > " select:8:0 key:Return)
gives("  - " "\n  " select:4:0 key:Return)
gives("1. a\n   4. x\n   9. y\n2. b" "1. a\n   1. x\n   2. y\n2. b\n3. " select:25:0 key:Return)

# Backspace, Tab, Shift-Tab.
gives("        x" "    x" select:8:0 key:Backspace)
gives("      x" "    x" select:6:0 key:Backspace)
gives("ab" "ab  " select:2:0 key:Tab)
gives("    ab" "ab" select:6:0 key:Backtab)

# A command is one undo step.
gives("a\nb\nc" "* a\n* b\n* c" select:0:5 toggleUnorderedList)
expect("${out}" undo 1)

# --timing reports the time spent in the actions.
run("a\nb" out --timing select:0:3 convertToH1)
string(JSON ms ERROR_VARIABLE error GET "${out}" ms)
if(error OR NOT ms MATCHES "^[0-9.eE+-]+$")
  message(FATAL_ERROR "--timing: no ms in\n${out}")
endif()
run("a" out select:0:1 toggleStrong)
string(JSON ms ERROR_VARIABLE error GET "${out}" ms)
if(NOT error)
  message(FATAL_ERROR "ms without --timing in\n${out}")
endif()

# A command name with an argument is no command.
file(WRITE "${doc}" "x")
execute_process(COMMAND "${VORN_DEV}" edit "${doc}" toggleStrong:now RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "vorn-dev edit toggleStrong:now: exit ${rc}, expected 2")
endif()
