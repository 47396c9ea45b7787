# vorn-dev edit in an empty home: appending, copying without attachment characters, task boxes,
# where links lead (inside the document's folder only, files that run revealed, never opened),
# Control-click with clickable links, Shift-Tab, and bad use.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -P editor_edit.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}/work")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{XDG_RUNTIME_DIR} "${HOME_DIR}")
set(ENV{QT_QPA_PLATFORM} offscreen)

function(edit out)
  execute_process(COMMAND "${VORN_DEV}" edit ${ARGN} WORKING_DIRECTORY "${HOME_DIR}/work"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vorn-dev edit ${ARGN}: exit ${rc}\n${err}")
  endif()
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# expect(json member... expected): the member (path) holds `expected`.
function(expect json)
  set(path ${ARGN})
  list(POP_BACK path expected)
  string(JSON value ERROR_VARIABLE error GET "${json}" ${path})
  if(error OR NOT value STREQUAL expected)
    message(FATAL_ERROR "${path}: expected '${expected}', got '${value}' ${error} in\n${json}")
  endif()
endfunction()

function(expect_none json member)
  string(JSON n ERROR_VARIABLE error LENGTH "${json}" ${member})
  if(error OR NOT n EQUAL 0)
    message(FATAL_ERROR "${member}: expected nothing in\n${json}")
  endif()
endfunction()

set(doc "${HOME_DIR}/note.md")
file(WRITE "${doc}" "# Title\n- [ ] task\n")

# Appending nothing changes nothing and adds no undo step; text is appended at the end.
edit(out "${doc}" --select 2:3 append:)
expect("${out}" text "# Title\n- [ ] task\n")
expect("${out}" undo 0)
edit(out "${doc}" --select 2:3 append:Z)
expect("${out}" text "# Title\n- [ ] task\nZ")
expect("${out}" undo 1)

# A task box ticks and unticks; the clicks leave the selection alone.
edit(out "${doc}" --link "10:3:[ ]" click:11)
expect("${out}" text "# Title\n- [x] task\n")
edit(out "${doc}" --link "10:3:[ ]" click:11 click:11)
expect("${out}" text "# Title\n- [ ] task\n")
expect("${out}" undo 2)

# Typing, replacing, undo and redo.
edit(out "${doc}" --select 7 type:! replace:0:1:= undo redo)
expect("${out}" text "= Title!\n- [ ] task\n")

# Copy leaves out attachment characters.
file(WRITE "${HOME_DIR}/pic.md" "a￼ b\n")
edit(out "${HOME_DIR}/pic.md" select:0:4 copy)
expect("${out}" clipboard "a b")

# Shift-Tab unindents the view's lines (here there is nothing to take away).
edit(out "${doc}" key:Backtab)
expect_none("${out}" sent)
expect("${out}" text "# Title\n- [ ] task\n")
expect("${out}" undo 0)

# Links of a library article resolve in the library's docs folder, never in the working folder;
# a .desktop file is revealed, not opened.
set(lib "${HOME_DIR}/lib")
execute_process(COMMAND "${VORN_DEV}" lib create "${lib}" RESULT_VARIABLE rc OUTPUT_QUIET)
execute_process(COMMAND "${VORN_DEV}" lib add-article "${lib}" RESULT_VARIABLE rc OUTPUT_VARIABLE id)
string(STRIP "${id}" id)
set(article "${lib}/docs/${id}.md")
file(WRITE "${article}" "see pic and app and here\n")
file(WRITE "${lib}/docs/media/pic.png" "png")
file(WRITE "${lib}/docs/tool.desktop" "[Desktop Entry]\n")
file(WRITE "${HOME_DIR}/work/only-here.png" "png")
file(REAL_PATH "${lib}/docs" docs)
edit(out --lib "${lib}" --link 4:3:media/pic.png "${article}" click:5)
expect("${out}" opened 0 "reveal ${docs}/media/pic.png")
edit(out --lib "${lib}" --link 12:3:tool.desktop "${article}" click:13)
expect("${out}" opened 0 "reveal ${docs}/tool.desktop")
edit(out --lib "${lib}" --link 20:4:only-here.png "${article}" click:21)
expect_none("${out}" opened)

# With clickable links, Control-click only moves the caret.
edit(out --lib "${lib}" --link 4:3:https://example.org/ "${article}" ctrl-click:5)
expect("${out}" opened 0 "open https://example.org/")
execute_process(COMMAND "${VORN_DEV}" prefs set isMakeLinksClickableInEditor true RESULT_VARIABLE rc OUTPUT_QUIET)
edit(out --lib "${lib}" --link 4:3:https://example.org/ "${article}" ctrl-click:5)
expect_none("${out}" opened)
expect("${out}" selection 0 5)
expect("${out}" selection 1 0)

# Bad use.
foreach(bad "x.md;type:a" "${doc};click:999" "${doc};frobnicate" "--link;1:x;${doc}" "--lib;${HOME_DIR};${doc}")
  execute_process(COMMAND "${VORN_DEV}" edit ${bad} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "vorn-dev edit ${bad}: exit ${rc}, expected 2")
  endif()
endforeach()
