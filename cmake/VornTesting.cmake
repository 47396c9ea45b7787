# vorn_add_gtest(<target> LABEL <label> SOURCES <files...> LIBS <libs...> [MAIN none|core|gui] [ENV <k=v>...]
#                [KEYRING] [X11])
# Every test case runs as its own CTest test, in a process whose HOME and XDG folders point at a
# fresh temporary folder (see tests/support/TestMain.cpp), so tests can run in parallel. With
# KEYRING every test process gets a private session bus and an unlocked keyring of its own
# (tools/with-keyring.sh). With X11 every test process runs with the xcb platform on a private
# Xvfb of its own (tools/with-xvfb.sh), for faults that only a real X server shows.
function(vorn_add_gtest target)
  cmake_parse_arguments(A "KEYRING;X11" "LABEL;MAIN;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT A_MAIN)
    set(A_MAIN core)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # A web-engine process is heavy and its tests wait on rendering: count each as several
  # processors so a parallel ctest runs only a few at once.
  set(procs 1)
  if(A_LABEL STREQUAL "web")
    set(procs 3)
  endif()
  add_executable(${target} ${A_SOURCES})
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
    PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT} PROCESSORS ${procs})
endfunction()
