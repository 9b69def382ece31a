#!/usr/bin/env bash
# Sets up, builds the Release tree and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DXQ_BUILD_BENCH=OFF
cmake --build build/release --target xqdemo xqfldr_prog
./build/release/tools/xqdemo/xqdemo "$@"
# The loader's demo: a million CSV rows loaded into the demo server.
./build/release/tools/xqfldr/xqfldr --demo
