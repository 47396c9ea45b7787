# vorn-dev pane with the live preview, in an empty home: the layout modes and their toggles,
# renders while typing, the preview following the editor and keeping the user's place, and where
# clicked links and page scripts go.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -P editor_preview.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{XDG_RUNTIME_DIR} "${HOME_DIR}")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{QTWEBENGINE_DISABLE_SANDBOX} 1)
set(ENV{QTWEBENGINE_CHROMIUM_FLAGS} --disable-gpu)

function(pane out)
  execute_process(COMMAND "${VORN_DEV}" pane ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vorn-dev pane ${ARGN}: exit ${rc}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(value out text key)
  string(REGEX MATCH "(^|\n)${key}=([^\n]*)" line "${text}")
  set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

function(expect text key expected)
  value(got "${text}" ${key})
  if(NOT got STREQUAL "${expected}")
    message(FATAL_ERROR "expected ${key}=${expected}, got '${got}' in\n${text}")
  endif()
endfunction()

function(expect_between text key low high)
  value(got "${text}" ${key})
  if(NOT got MATCHES "^[0-9]+$" OR got LESS ${low} OR got GREATER ${high})
    message(FATAL_ERROR "expected ${key} within ${low}..${high}, got '${got}' in\n${text}")
  endif()
endfunction()

set(tall "")
foreach(i RANGE 0 59)
  string(APPEND tall "## Heading ${i}\n\nSome words of paragraph ${i}, long enough to wrap a little.\n\n")
endforeach()
file(WRITE "${HOME_DIR}/tall.md"
     "<a href=\"https://example.com/page\">web</a> <a href=\"#toc_2\">jump</a>\n\n${tall}")
file(WRITE "${HOME_DIR}/short.md" "# Short\n\nOne line.\n")

# The editor beside its rendered preview.
pane(out --mode 1 --png "${HOME_DIR}/pane.png" "${HOME_DIR}/tall.md")
expect("${out}" mode 1)
expect("${out}" renders 1)
expect("${out}" loads 1)
if(NOT EXISTS "${HOME_DIR}/pane.png")
  message(FATAL_ERROR "no pane.png")
endif()

# Three seconds of typing: renders throttled to about one per 0.4 s, nearly all in place.
pane(out --mode 1 --typing-seconds 3 "${HOME_DIR}/short.md")
expect_between("${out}" renders 6 10)
expect_between("${out}" loads 1 2)
# Editor only renders nothing; the toggle to editor and preview renders once.
pane(out --mode 0 --typing-seconds 1 "${HOME_DIR}/short.md")
expect("${out}" renders 0)
expect("${out}" preview_y none)
pane(out --mode 0 --typing-seconds 1 --toggle editorPreview "${HOME_DIR}/short.md")
expect("${out}" mode 1)
expect("${out}" renders 1)

# Toggles.
pane(out --mode 2 --toggle editorPreview "${HOME_DIR}/short.md")
expect("${out}" mode 1)
expect("${out}" focus editor)
pane(out --mode 1 --toggle editorOnlyPreviewOnly "${HOME_DIR}/short.md")
expect("${out}" mode 2)
expect("${out}" focus preview)

# The preview follows the editor: end to end, top to top; a short document keeps it at the top.
pane(out --mode 1 --scroll-editor 1 "${HOME_DIR}/tall.md")
value(y "${out}" preview_y)
value(max "${out}" preview_max)
if(max LESS 1000 OR NOT y EQUAL max)
  message(FATAL_ERROR "the editor at its end should put the preview at its end:\n${out}")
endif()
pane(out --mode 1 --scroll-editor 0 "${HOME_DIR}/tall.md")
expect("${out}" preview_y 0)
pane(out --mode 1 --scroll-editor 1 "${HOME_DIR}/short.md")
expect("${out}" preview_y 0)

# The user's place survives the next render.
pane(out --mode 1 --scroll-preview 400 "${HOME_DIR}/tall.md")
expect("${out}" preview_y 400)
expect("${out}" renders 2)

# Links and scripts: a web link reaches the opener and the page stays; an anchor scrolls to its
# heading and opens nothing; a script's navigation is refused and opens nothing.
pane(out --mode 1 --click-link https://example.com/page "${HOME_DIR}/tall.md")
expect("${out}" opened https://example.com/page)
expect("${out}" refused none)
pane(out --mode 1 --click-link "#toc_2" "${HOME_DIR}/tall.md")
expect("${out}" opened none)
value(y "${out}" preview_y)
if(y LESS 100)
  message(FATAL_ERROR "the anchor should scroll to its heading:\n${out}")
endif()
pane(out --mode 1 --page-js "location.href = 'https://example.com/away'" "${HOME_DIR}/tall.md")
expect("${out}" refused https://example.com/away)
expect("${out}" opened none)
