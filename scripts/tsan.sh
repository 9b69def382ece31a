#!/usr/bin/env bash
# Builds the whole tree under ThreadSanitizer (RelWithDebInfo, no other sanitizer:
# it cannot be combined with ASan) and runs every test but those labelled
# tsan_skip: tests that misuse locks on purpose, which the sanitizer reports as
# misuse, and the export checks, which see the names its runtime adds. Any race
# report fails the test that made it.
#   scripts/tsan.sh [build directory]      (default: build/tsan)
# XQ_BUILD_JOBS and XQ_TEST_JOBS bound the parallel build and test jobs (default: nproc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build/tsan"}
jobs=${XQ_BUILD_JOBS:-$(nproc)}
test_jobs=${XQ_TEST_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
flags="-fsanitize=thread -fno-omit-frame-pointer"
# Warnings stay on but do not stop this build, which looks for races: the Debug and
# the optimized builds stop on them (GCC's optimized warnings, with the
# instrumentation's on top, would otherwise end this run before any test).
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXQ_SANITIZE=OFF \
      -DXQ_WERROR=OFF -DXQ_BUILD_BENCH=OFF "${launcher[@]}" \
      "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$dir" --parallel "$jobs"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 exitcode=66}"
cd "$dir"
ctest --output-on-failure --parallel "$test_jobs" --timeout 300 -LE tsan_skip
cd "$root"
if [[ "${XQ_PRUNE_BUILD:-0}" == 1 ]]; then rm -rf "$dir"; fi
