#!/usr/bin/env bash
# Sets up, builds the Release tree and runs the main jobs (xqdemo, then xqfldr --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DXQ_BUILD_BENCH=OFF
cmake --build build/release --target xqdemo xqfldr_cli
./build/release/tools/xqdemo/xqdemo "$@"
# The loader's main job: a CSV file of 1,000,000 rows loaded into the demo server.
./build/release/tools/xqfldr/xqfldr --demo
