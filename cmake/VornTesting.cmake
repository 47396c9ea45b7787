# Unity builds of the tests: each test program compiles its files a few to a unit, which roughly
# halves the time to build the tests from scratch (a changed test file rebuilds its unit). On in CI
# (tools/test.sh), off by default like the libraries' (CMakeLists.txt).
option(VORN_UNITY_TESTS "Compile the files of each test program together, a few at a time" OFF)
set(VORN_UNITY_TESTS_BATCH 8 CACHE STRING "Test files compiled together in one unit")

# vorn_add_gtest(<target> LABEL <label> SOURCES <files...> LIBS <libs...> [MAIN none|core|gui] [ENV <k=v>...]
#                [KEYRING] [X11] [COST <n>] [PROCESSORS <n>])
# Every test case runs as its own CTest test, in a process whose HOME and XDG folders point at a
# fresh temporary folder (see tests/support/TestMain.cpp), so tests can run in parallel. With
# KEYRING every test process gets a private session bus and an unlocked keyring of its own
# (tools/with-keyring.sh). With X11 every test process runs with the xcb platform on a private
# Xvfb of its own (tools/with-xvfb.sh), for faults that only a real X server shows. COST starts the
# program's tests early in a parallel run (for a program of one long test). PROCESSORS is how many
# processors a parallel run counts for each test (3 for the label web, else 1, unless given).

# vorn_test_code(<target>): the target is test code (a test program or the developer command that
# tests drive). It needs little optimisation: at -O1 a test file compiles in about nine tenths of
# the time -O2 takes. The libraries it tests keep the build's own flags.
function(vorn_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
endfunction()

# vorn_unity_first(<list-var> <regex>): moves the files of the list whose text has a line matching
# <regex> to its front. A unity build groups a program's files in list order, so the files that
# include a header few need (say the application delegate's) share their units, and a change to
# that header rebuilds those units instead of every unit of the program.
function(vorn_unity_first var regex)
  set(first)
  set(rest)
  foreach(file IN LISTS ${var})
    file(STRINGS ${file} hits REGEX "${regex}")
    if(hits)
      list(APPEND first ${file})
    else()
      list(APPEND rest ${file})
    endif()
  endforeach()
  set(${var} ${first} ${rest} PARENT_SCOPE)
endfunction()

function(vorn_add_gtest target)
  cmake_parse_arguments(A "KEYRING;X11" "LABEL;MAIN;TIMEOUT;COST;PROCESSORS" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT A_MAIN)
    set(A_MAIN core)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  # A web-engine process is heavy and its tests wait on rendering: count each as several
  # processors so a parallel ctest runs only a few at once.
  set(procs 1)
  if(A_LABEL STREQUAL "web")
    set(procs 3)
  endif()
  if(A_PROCESSORS)
    set(procs ${A_PROCESSORS})
  endif()
  add_executable(${target} ${A_SOURCES})
  if(VORN_UNITY_TESTS)
    # Most of a test file's compile time is spent on the Qt and GoogleTest headers it shares with
    # the files beside it. C files (white-box tests that include the engine's sources) stay alone,
    # and a fixture in an unnamed namespace is not worth a warning when its file is included.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORN_UNITY_TESTS_BATCH})
    set(c_sources ${A_SOURCES})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(c_sources)
      set_source_files_properties(${c_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  vorn_test_code(${target})
  vorn_moc_sees_new_files(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} vorn_test_main_${A_MAIN} GTest::gtest GTest::gmock)
  # A test of many files precompiles GoogleTest and the Qt headers of its kind of main.
  set(cpp ${A_SOURCES})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  list(LENGTH cpp cpp_count)
  if(cpp_count GREATER_EQUAL 5)
    set(level STD)
    if(A_MAIN STREQUAL "core")
      set(level CORE)
    elseif(A_MAIN STREQUAL "gui")
      set(level WIDGETS)
    endif()
    vorn_precompile(${target} ${level} GTEST)
  endif()
  target_compile_definitions(${target} PRIVATE VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VORN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(platform "QT_QPA_PLATFORM=offscreen")
  if(A_X11)
    set(platform "QT_QPA_PLATFORM=xcb")
  endif()
  set(env "${platform}" "QTWEBENGINE_DISABLE_SANDBOX=1"
          "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu" ${A_ENV})
  # The discovered tests' properties pass through a script that splits lists, so the environment
  # reaches both the discovery run and every test through an `env` launcher instead.
  set(launcher "env;${env}")
  if(A_X11)
    set(launcher "bash;${CMAKE_SOURCE_DIR}/tools/with-xvfb.sh;${launcher}")
  endif()
  if(A_KEYRING)
    set(launcher "bash;${CMAKE_SOURCE_DIR}/tools/with-keyring.sh;${launcher}")
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT} PROCESSORS ${procs} COST ${A_COST})
endfunction()
