#!/usr/bin/env bash
# Sets up, builds the Debug tree under ASan and UBSan with warnings as errors, and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXQ_SANITIZE=ON -DXQ_WERROR=ON
cmake --build build/test --parallel "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd build/test
ctest --output-on-failure --parallel "$jobs" --timeout 300
