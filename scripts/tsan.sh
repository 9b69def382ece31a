#!/bin/sh
# Builds the value-helper tests under ThreadSanitizer (which cannot be combined
# with the ASan build) and runs the zone-lock tests: conversion passes of several
# threads against a thread that replaces a date format.
#   scripts/tsan.sh [build directory]      (default: build-tsan)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build-tsan"}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXQ_SANITIZE=OFF \
      -DXQ_WERROR=ON -DXQ_BUILD_BENCH=OFF \
      -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
ninja -C "$dir" -j4 test_vexa_pub
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$dir/tests/vexa/test_vexa_pub" --gtest_filter='vexa_pub_zone.*'
# The voting disks' parallel I/O: requests of several threads through the five
# I/O threads, failing copies and the copy choice.
ninja -C "$dir" -j4 test_dcr
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$dir/tests/dcr/test_dcr" --gtest_filter='Vtd3Io.*:Vtd3CopyChoice.*'
