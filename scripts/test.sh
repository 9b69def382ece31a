#!/usr/bin/env bash
# Sets up, checks the code format, and runs every test twice: in the Debug tree under
# ASan and UBSan, then in the Release tree that scripts/run.sh builds for users (no
# sanitizers), both with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/format.sh --check
jobs=$(nproc)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The benchmarks are built (and so kept compiling) in the optimized tree only.
for kind in test:Debug:ON:OFF rel:Release:OFF:ON; do
  IFS=: read -r dir type sanitize bench <<<"$kind"
  cmake -S . -B "build/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DXQ_SANITIZE="$sanitize" \
        -DXQ_WERROR=ON -DXQ_BUILD_BENCH="$bench"
  cmake --build "build/$dir" --parallel "$jobs"
  (cd "build/$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 300)
  # XQ_PRUNE_BUILD=1 (set by .ci/run) drops a tree once its tests have passed, so a
  # clean checkout never holds more than one build at a time.
  if [[ "${XQ_PRUNE_BUILD:-0}" == 1 ]]; then rm -rf "build/$dir"; fi
done
