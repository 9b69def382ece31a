#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DXQ_BUILD_BENCH=ON
cmake --build build/bench --parallel "$(nproc)"
for b in $(find build/bench/bench -type f -executable -name 'bench_*' | sort); do
  echo "== $b"
  "$b" "$@"
done
