# vorn-dev prefs in an empty home: the first run shows the first-install defaults, a value written
# with `prefs set` survives into the next run, a content width of 0 is repaired at the next start,
# and bad use exits 2.
# cmake -DVORN_DEV=<path> -DHOME_DIR=<scratch folder> -P prefs_dump_and_set.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/.config")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/.local/share")

function(vorn_dev expected_rc out_var)
  execute_process(COMMAND "${VORN_DEV}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "vorn-dev ${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_line text line)
  string(FIND "${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing line '${line}' in:\n${text}")
  endif()
endfunction()

vorn_dev(0 first prefs dump)
set(first "\n${first}")
foreach(line
    "changeCurrentLineBGColor=true" "documentListDateformat=yyyy/M/d H:m aa"
    "editorContentMaxWidth=700" "editorDarkThemeName=Tomorrow"
    "editorFontInfo={\"name\":\"Menlo\",\"size\":16}" "editorLineSpacing=4" "editorTextInsetsH=4"
    "editorTextInsetsV=60" "editorThemeName=solarized-light" "isContinuousSpellCheckingEnabled=true"
    "isDarkThemes=false" "isDisableEditorMathJaxPreview=false" "isEnableMath=true"
    "isLivePreviewSync=true" "isMakeLinksClickableInEditor=false" "isRenderTOC=true"
    "isShowLocalPictrueInEditor=true" "isSmartypants=false" "isSpaceInsteadTabs=true"
    "isTranslateNewlineToBRtags=true" "latexFontName=Latin-Modern" "previewCSSName=vorn-default"
    "typewriterScrollingActivatePercent=50" "typewriterScrollingState=0")
  expect_line("${first}" "${line}")
endforeach()
string(REGEX MATCHALL "\n[A-Za-z0-9]+=" keys "${first}")
list(LENGTH keys count)
if(NOT count EQUAL 26)
  message(FATAL_ERROR "expected 26 keys on the first run, got ${count}:\n${first}")
endif()
string(REGEX MATCH "\nfirstVersionInstalled=[0-9]+\\.[0-9]+\\.[0-9]+\n" version "${first}")
if(NOT version)
  message(FATAL_ERROR "no firstVersionInstalled:\n${first}")
endif()
# Sorted by key.
string(REGEX MATCHALL "\n[A-Za-z0-9]+" names "${first}")
set(sorted ${names})
list(SORT sorted)
if(NOT names STREQUAL sorted)
  message(FATAL_ERROR "dump is not sorted:\n${first}")
endif()

vorn_dev(0 ignored prefs set isSmartypants true)
vorn_dev(0 ignored prefs set editorContentMaxWidth 0)
vorn_dev(0 ignored prefs set editorFontNamesHistory "[\"Fira Code\"]")
vorn_dev(0 ignored prefs set backupLastBackupDate 2024-05-06T07:08:09+02:00)
vorn_dev(0 ignored prefs set bookmarkForMainLibrarySaveURL L2hvbWUvYQ==)
vorn_dev(0 ignored prefs set editorFontInfo "{\"name\":\"Fira Code\",\"size\":13.5}")
vorn_dev(0 second prefs dump)
set(second "\n${second}")
expect_line("${second}" "isSmartypants=true")
expect_line("${second}" "editorContentMaxWidth=700")
expect_line("${second}" "editorFontNamesHistory=[\"Fira Code\"]")
expect_line("${second}" "backupLastBackupDate=2024-05-06T05:08:09Z")
expect_line("${second}" "bookmarkForMainLibrarySaveURL=L2hvbWUvYQ==")
expect_line("${second}" "editorFontInfo={\"name\":\"Fira Code\",\"size\":13.5}")
expect_line("${second}" "editorThemeName=solarized-light")

vorn_dev(2 ignored prefs set noSuchSetting 1)
vorn_dev(2 ignored prefs set editorLineSpacing wide)
vorn_dev(2 ignored prefs set isDarkThemes maybe)
vorn_dev(2 ignored prefs set editorFontInfo "[1]")
vorn_dev(2 ignored prefs set editorFont Menlo)
vorn_dev(2 ignored prefs set isDarkThemes)
vorn_dev(2 ignored prefs)
