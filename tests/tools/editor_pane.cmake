# vorn-dev pane in an empty home: the caret after showing, Markdown keys, find and replace, the
# context menu at the end of the text, line spacing and insets applied live, the view state
# saved on close and restored.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -P editor_pane.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{XDG_RUNTIME_DIR} "${HOME_DIR}")
set(ENV{QT_QPA_PLATFORM} offscreen)

function(pane out)
  execute_process(COMMAND "${VORN_DEV}" pane ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vorn-dev pane ${ARGN}: exit ${rc}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect text key value)
  string(REGEX MATCH "(^|\n)${key}=[^\n]*" line "${text}")
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "${key}=${value}")
    message(FATAL_ERROR "expected ${key}=${value}, got '${line}' in\n${text}")
  endif()
endfunction()

function(expect_file path value)
  file(READ "${path}" got)
  if(NOT got STREQUAL "${value}")
    message(FATAL_ERROR "expected '${value}' in ${path}, got '${got}'")
  endif()
endfunction()

# 299 characters end with the caret at the end; 300 keep it at 0.
string(REPEAT "a" 299 short)
string(REPEAT "a" 300 long)
file(WRITE "${HOME_DIR}/short.md" "${short}")
file(WRITE "${HOME_DIR}/long.md" "${long}")
pane(out "${HOME_DIR}/short.md")
expect("${out}" selection "299,0")
expect("${out}" theme_source bundled)
expect("${out}" alert none)
pane(out "${HOME_DIR}/long.md")
expect("${out}" selection "0,0")

# Markdown keys through the pane.
file(WRITE "${HOME_DIR}/list.md" "- a")
pane(out --keys Return --out "${HOME_DIR}/list.out" "${HOME_DIR}/list.md")
expect_file("${HOME_DIR}/list.out" "- a\n- ")
file(WRITE "${HOME_DIR}/quote.md" "> q")
pane(out --keys Return --out "${HOME_DIR}/quote.out" "${HOME_DIR}/quote.md")
expect_file("${HOME_DIR}/quote.out" "> q\n> ")

# Find, replace all and case changes through the text view's responders; no menu at the end.
file(WRITE "${HOME_DIR}/abc.md" "abc abc abc")
pane(out --select 0 --find abc --action findNext --action findNext --menu 11 "${HOME_DIR}/abc.md")
expect("${out}" selection "4,3")
expect("${out}" find "2 of 3")
expect("${out}" find_marks 3)
expect("${out}" menu none)
pane(out --select 0 --find abc --replace X --action replaceAll --out "${HOME_DIR}/abc.out" "${HOME_DIR}/abc.md")
expect_file("${HOME_DIR}/abc.out" "X X X")
expect("${out}" find "Replaced 3")
pane(out --select 0:3 --action uppercaseWord --out "${HOME_DIR}/abc.out" "${HOME_DIR}/abc.md")
expect_file("${HOME_DIR}/abc.out" "ABC abc abc")

# Settings written live: line spacing, insets (in a window wide enough for them to stand; a
# narrower one gives them up before the text's room).
pane(out "${HOME_DIR}/abc.md")
string(REGEX MATCH "line_height=([0-9]+)" m "${out}")
set(before "${CMAKE_MATCH_1}")
pane(out --set editorLineSpacing=10 "${HOME_DIR}/abc.md")
string(REGEX MATCH "line_height=([0-9]+)" m "${out}")
# Whole pixels: both heights share their fraction (the font's).
math(EXPR grown "${CMAKE_MATCH_1} - ${before}" OUTPUT_FORMAT DECIMAL)
if(NOT grown EQUAL 6)
  message(FATAL_ERROR "line spacing 10 should raise the line height by 6: ${before} -> ${CMAKE_MATCH_1}")
endif()
pane(out --size 900x400 --set editorTextInsetsH=40 "${HOME_DIR}/abc.md")
expect("${out}" inset_h 40)

# The view state saved on close comes back, also with a selection beyond the text.
string(REPEAT "a line of words in a long text\n" 3000 tall)
file(WRITE "${HOME_DIR}/tall.md" "${tall}")
pane(out --select 5000 --scroll 0.5 --state-out "${HOME_DIR}/state.json" "${HOME_DIR}/tall.md")
string(REGEX MATCH "visible_rect=[^\n]*" rect "${out}")
pane(out --state-in "${HOME_DIR}/state.json" "${HOME_DIR}/tall.md")
expect("${out}" selection "5000,0")
string(REGEX MATCH "visible_rect=[^\n]*" again "${out}")
if(NOT again STREQUAL rect)
  message(FATAL_ERROR "restored ${again}, saved ${rect}")
endif()
