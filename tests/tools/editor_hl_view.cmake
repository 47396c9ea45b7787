# vorn-dev hl-view and edit --highlight in an empty home: runs at UTF-16 offsets after emoji, link
# values only while links are clickable (task boxes always), hanging headers and list items, code
# colours on light and dark backgrounds and the fallback row, math ranges, the outline, theme errors
# and fallbacks, the editor colours, which passes an insertion and a deletion cause, and the typing
# attributes at the caret.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -DSOURCE_DIR=<repository> -P editor_hl_view.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}/work")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")
set(ENV{XDG_RUNTIME_DIR} "${HOME_DIR}")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(themes "${SOURCE_DIR}/resources/v3setup/themes/EditorThemes")

function(dev out)
  execute_process(COMMAND "${VORN_DEV}" ${ARGN} WORKING_DIRECTORY "${HOME_DIR}/work"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vorn-dev ${ARGN}: exit ${rc}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for '${regex}' in\n${text}")
  endif()
endfunction()

function(expect_no_match text regex what)
  if(text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: unexpected match for '${regex}' in\n${text}")
  endif()
endfunction()

# The attributes (everything after START LEN) of the run that holds character `pos`.
function(run_at out runs pos)
  string(REPLACE "\n" ";" lines "${runs}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9]+) ([0-9]+) (.*)$")
      math(EXPR end "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
      if(pos GREATER_EQUAL CMAKE_MATCH_1 AND pos LESS end)
        set(${out} "${CMAKE_MATCH_3}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(fg_at out runs pos)
  run_at(attributes "${runs}" ${pos})
  if(attributes MATCHES "fg=(#[0-9A-F]+)")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Strong text after an emoji starts at its UTF-16 offset (the emoji counts two).
file(WRITE "${HOME_DIR}/emoji.md" "😀 **b**\n")
dev(out hl-view --runs "${HOME_DIR}/emoji.md")
expect_match("${out}" "(^|\n)3 5 fg=#[0-9A-F]+ bold\n" "strong text after an emoji")

# Links carry their value only while clickable; task boxes always do; footnote references never.
file(WRITE "${HOME_DIR}/links.md" "[a](http://x.y) <a@b.c> [^1]\n\n[^1]: note\n\n- [ ] t\n- [x] u\n")
dev(out hl-view --runs "${HOME_DIR}/links.md")
string(REGEX MATCHALL "link=" values "${out}")
list(LENGTH values count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "without clickable links only the two task boxes carry a link value:\n${out}")
endif()
expect_match("${out}" " link=\\[ \\]\n" "open task box")
expect_match("${out}" " link=\\[x\\]\n" "ticked task box")
dev(ignored prefs set isMakeLinksClickableInEditor 1)
dev(out hl-view --runs "${HOME_DIR}/links.md")
expect_match("${out}" " link=http://x.y\n" "link")
expect_match("${out}" " link=mailto:a@b.c\n" "e-mail autolink")
run_at(footnote "${out}" 26)
expect_no_match("${footnote}" "link=" "footnote reference")
dev(ignored prefs set isMakeLinksClickableInEditor 0)

# A header hangs its "#" and the space into the 60 px margin; wrapped list lines align with the text.
string(REPEAT "word " 60 long)
file(WRITE "${HOME_DIR}/geometry.md" "# Title\n\n- ${long}\n")
dev(out hl-view --runs "${HOME_DIR}/geometry.md")
# (the matches are taken here: a function's CMAKE_MATCH_n stay in the function)
if(NOT out MATCHES "(^|\n)para 0 first=([0-9.]+) head=60\n")
  message(FATAL_ERROR "no header paragraph in\n${out}")
endif()
set(first "${CMAKE_MATCH_2}")
if(NOT first GREATER 0 OR NOT first LESS 60)
  message(FATAL_ERROR "the header's first line starts at ${first}")
endif()
if(NOT out MATCHES "(^|\n)para 9 first=60 head=([0-9.]+)\n")
  message(FATAL_ERROR "no list paragraph in\n${out}")
endif()
if(NOT CMAKE_MATCH_2 GREATER 60)
  message(FATAL_ERROR "the list item's wrapped lines start at ${CMAKE_MATCH_2}")
endif()

# Fenced code: "def" in a code colour that differs on light and dark backgrounds and from the text;
# a language without a row of its own takes the fallback row.
file(WRITE "${HOME_DIR}/code.md" "text\n\n```python\ndef f():\n    return 1\n```\n\n```nosuchlang\ndef g():\n    return 2\n```\n")
dev(light hl-view --runs --style "${themes}/solarized-light.style" "${HOME_DIR}/code.md")
dev(dark hl-view --runs --style "${themes}/solarized-dark.style" "${HOME_DIR}/code.md")
fg_at(text_light "${light}" 0)
fg_at(def_light "${light}" 16)
fg_at(def_dark "${dark}" 16)
fg_at(return_light "${light}" 29)
fg_at(code_light "${light}" 8)
fg_at(def_fallback "${light}" 57)
fg_at(return_fallback "${light}" 70)
if(def_light STREQUAL "" OR def_light STREQUAL def_dark OR def_light STREQUAL text_light OR def_light STREQUAL code_light)
  message(FATAL_ERROR "def: light ${def_light}, dark ${def_dark}, text ${text_light}, code ${code_light}\n${light}\n${dark}")
endif()
if(NOT return_fallback STREQUAL return_light OR NOT def_fallback STREQUAL code_light)
  message(FATAL_ERROR "fallback row: return ${return_fallback} (python ${return_light}), def ${def_fallback} (code ${code_light})")
endif()

# Math ranges with math on; the outline with the elements' ranges.
file(WRITE "${HOME_DIR}/outline.md" "# A\n\n## B\n\nsum $x+y$ here\n")
dev(ignored prefs set isEnableMath 1)
dev(out hl-view --math "${HOME_DIR}/outline.md")
expect_match("${out}" "^15 5\n$" "math range")
dev(ignored prefs set isEnableMath 0)
dev(out hl-view --math "${HOME_DIR}/outline.md")
expect_match("${out}" "^$" "no math ranges with math off")
dev(out hl-view --outline "${HOME_DIR}/outline.md")
expect_match("${out}" "^1 0 4 # A\n2 5 5 ## B\n$" "outline")

# A theme with errors: reported with their lines; marked text painted like strong text; the
# editor's colours on the view.
file(WRITE "${HOME_DIR}/broken.style"
     "editor\nforeground: 112233\nbackground: 445566\ncaret: 778899\n\neditor-selection\nforeground: aabbcc\nbackground: ddeeff\n\nSTRONG\nforeground: ff0000\nfont-style: bold\n\nH1\n\nCODE\ncolor: 12\n")
file(WRITE "${HOME_DIR}/mark.md" "==m== **s**\n")
dev(out hl-view --runs --colours --style "${HOME_DIR}/broken.style" "${HOME_DIR}/mark.md")
expect_match("${out}" "^error \\(Line 14\\): No style attributes defined for style rule 'H1'\nerror \\(Line 17\\): Value '12' is not a valid color value: it should be a hexadecimal number, 6 or 8 characters long.\n" "theme errors")
expect_match("${out}" "\n0 5 fg=#FF0000FF bold\n" "marked text")
expect_match("${out}" "\n6 5 fg=#FF0000FF bold\n" "strong text")
expect_match("${out}" "\ntext #112233FF\nbackground #445566FF\ncaret #778899FF\nselection-fg #AABBCCFF\nselection-bg #DDEEFFFF\n$" "colours")

# A one-character insertion repaints what is in view; a deletion repaints the whole text once.
dev(out hl-view --trace --edit ins:3:x "${HOME_DIR}/outline.md")
expect_match("${out}" "^visible 0 [0-9]+\nwhole\nparse-all\nedit 1\n(visible [0-9]+ [0-9]+\n)+$" "insertion passes")
dev(out hl-view --trace --edit del:3:1 "${HOME_DIR}/outline.md")
expect_match("${out}" "\nedit 1\nvisible [0-9]+ [0-9]+\nwhole\nparse-all\n$" "deletion passes")

# The typing attributes at the caret: bold inside strong text, plain at the end of the text.
file(WRITE "${HOME_DIR}/typing.md" "a **bold** b")
dev(out edit --highlight "${HOME_DIR}/typing.md" wait select:5:0)
string(JSON typing GET "${out}" typing)
expect_match("${typing}" "\"bold\"" "typing inside strong text")
dev(out edit --highlight "${HOME_DIR}/typing.md" wait select:12:0)
string(JSON typing GET "${out}" typing)
expect_no_match("${typing}" "\"bold\"" "typing at the end")

# Ctrl held alone makes a link clickable for the click that follows.
file(WRITE "${HOME_DIR}/follow.md" "see [a](https://example.org/x) here\n")
dev(out edit --highlight "${HOME_DIR}/follow.md" wait click:5)
string(JSON opened LENGTH "${out}" opened)
if(NOT opened EQUAL 0)
  message(FATAL_ERROR "a plain click followed a link that is not clickable: ${out}")
endif()
dev(out edit --highlight "${HOME_DIR}/follow.md" wait ctrl-click:5)
string(JSON first GET "${out}" opened 0)
if(NOT first STREQUAL "ask https://example.org/x" AND NOT first STREQUAL "open https://example.org/x")
  message(FATAL_ERROR "Ctrl-click did not follow the link: ${out}")
endif()
