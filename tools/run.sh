#!/usr/bin/env bash
# Sets up what the program needs (not the tests' packages), builds Vorn and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vorn vorn_resources
exec build/bin/vorn "$@"
