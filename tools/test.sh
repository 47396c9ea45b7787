#!/usr/bin/env bash
# Sets up the machine (the program's packages and the tests'), builds Vorn and runs the whole test suite through CTest, then builds the
# small sanitizer build (C parts and the core, render, highlight and librarydb libraries) and runs
# its tests, and last builds the program itself with the same checks and starts and quits it on a
# private X server. Exits non-zero when anything fails.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs=$(nproc)

bash tools/setup.sh --tests || exit 1

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu

status=0
mkdir -p build build-asan
# Unity builds keep the whole build within CI's time (a developer's default compiles file by file).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_BUILD_TESTS=ON \
  -DVORN_BUILD_BENCH=ON -DVORN_UNITY_LIBS=ON -DVORN_UNITY_TESTS=ON >build/configure.log 2>&1 \
  || { cat build/configure.log; exit 1; }
cmake --build build -j "$jobs" || exit 1

echo "== tests =="
# A private session bus with an unlocked Secret Service (keychain tests also start one each).
(cd build && bash "$here/tools/with-keyring.sh" \
   ctest -j "$jobs" --output-on-failure --timeout 300) || status=1

echo "== sanitizer build (address,undefined) =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_C_ONLY=ON \
  -DVORN_SANITIZE=address,undefined -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF >build-asan/configure.log 2>&1 \
  || { cat build-asan/configure.log; exit 1; }
cmake --build build-asan -j "$jobs" || exit 1
# The JPEG encoding test loads Qt's image plugin, whose thread-local storage makes the leak
# checker's tracer crash after the test has passed; that one test runs with address and
# undefined-behaviour checks but without the leak check.
no_leak_check='^ImageEncoding\.WritesJpegAndPngThatReadBack$'
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j "$jobs" --output-on-failure --timeout 600 -E "$no_leak_check") || status=1
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure --timeout 600 -R "$no_leak_check") || status=1

echo "== the program with the checks: start and quit =="
# The whole program built with the same checks, started with a library window, handed a file and
# quit: what is torn down at quit is checked too.
mkdir -p build-asan-vorn
cmake -S . -B build-asan-vorn -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=address,undefined \
  -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF -DVORN_UNITY_LIBS=ON >build-asan-vorn/configure.log 2>&1 \
  || { cat build-asan-vorn/configure.log; exit 1; }
cmake --build build-asan-vorn -j "$jobs" --target vorn || exit 1
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  bash tools/with-xvfb.sh --wm python3 tests/app/x11/launch_and_quit_session.py build-asan-vorn/bin/vorn \
  build/bin/vorn-dev build-asan-vorn/launch_and_quit || status=1

exit $status
