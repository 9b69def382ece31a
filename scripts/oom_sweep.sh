#!/usr/bin/env bash
# The long allocation-failure sweep on demand: every allocation of a road refused in
# turn, once and from there on, in this process and in fresh processes, under ASan
# and UBSan (CTest runs the same tests with a stride and a time bound). The roads:
# the call interface's session, the loader's fldr_alloc .. fldr_exec_ctl of a small
# CSV, the command-line program xqfldr loading the same CSV, a process per point
# (XQ_OOM_CLI_STARTUP=1 counts its refusals from before the libraries' start-up),
# and the ODBC driver through unixODBC's manager (connect, execute, bound fetch,
# disconnect), from this C++ test program and from a host without a C++ library of
# its own (odbc_oom_host; only a build without AddressSanitizer, whose runtime
# brings its own operator new, lets that host meet the C++ library's refusals);
# the loader's bound-row send, hand-over and finish; and one fast-insert execute of
# 100 rows with a refused row through the driver, a process per point.
# XQ_OOM_FRESH_STRIDE thins the driver's fresh processes (default every point),
# XQ_OOM_FAST_STRIDE the fast execute's points (default every point).
#   scripts/oom_sweep.sh [build directory]      (default: build/oom)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build/oom"}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXQ_SANITIZE=ON -DXQ_WERROR=ON \
      -DXQ_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
ninja -C "$dir" -j "${XQ_BUILD_JOBS:-6}" test_vexa_oom test_fldr_oom >/dev/null
odbc=0
if ninja -C "$dir" -t targets all 2>/dev/null | grep -q '^test_odbc_oom:'; then
  ninja -C "$dir" -j "${XQ_BUILD_JOBS:-6}" test_odbc_oom odbc_oom_host xqodbc xqpeer >/dev/null
  odbc=1
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
XQ_OOM_FRESH=1 XQ_OOM_STRIDE=1 XQ_OOM_SECONDS=86400 "$dir/tests/vexa/test_vexa_oom" || status=1
XQ_OOM_FRESH=1 XQ_OOM_STRIDE=1 XQ_OOM_SECONDS=86400 "$dir/tests/fldr/test_fldr_oom" \
    --gtest_filter='FldrOom*' || status=1
if [ "$odbc" = 1 ]; then
  XQ_OOM_LEAKS_EACH=1 XQ_OOM_STRIDE=1 XQ_OOM_FRESH_STRIDE="${XQ_OOM_FRESH_STRIDE:-1}" \
      XQ_OOM_FAST_STRIDE="${XQ_OOM_FAST_STRIDE:-1}" \
      XQ_OOM_SECONDS=86400 "$dir/tests/xqodbc/test_odbc_oom" --gtest_filter='OdbcOom*' || status=1
fi
exit $status
