#!/usr/bin/env bash
# A fuzzing campaign on demand: builds the fuzz targets with clang and libFuzzer under
# ASan and UBSan, then runs each target for N seconds on a working copy of its corpus
# (the seeds in fuzz/<target>/corpus stay as they are), K targets at a time.
#   scripts/fuzz.sh SECONDS [-j K] [-b BUILD_DIR] [target ...]   (default: every target, K=4)
# Per target it prints the executions, the coverage (edges) of the seeds and of the
# corpus at the end, and every fault with its minimized input; the last line sums
# targets, executions and faults. The exit status is 1 when a fault was found.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: $0 SECONDS [-j K] [-b BUILD_DIR] [target ...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
secs=$1; shift
case $secs in ''|*[!0-9]*) usage ;; esac
par=4
build="$root/build/fuzz"
while [ $# -gt 0 ]; do
  case $1 in
    -j) par=${2:?}; shift 2 ;;
    -b) build=${2:?}; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$root/fuzz" -mindepth 2 -maxdepth 2 -name CMakeLists.txt \
                           -printf '%h\n' | xargs -n1 basename | sort)
fi
# A target is named by its folder; its program is fuzz_<NAME> of its xq_fuzz().
prog_of() {
  sed -n 's/.*xq_fuzz(NAME \([A-Za-z0-9_]*\).*/fuzz_\1/p' "$root/fuzz/$1/CMakeLists.txt" | head -n1
}
progs=()
for t in "${targets[@]}"; do
  [ -f "$root/fuzz/$t/CMakeLists.txt" ] || { echo "no fuzz target $t" >&2; exit 2; }
  progs+=("$(prog_of "$t")")
done
jobs=${XQ_BUILD_JOBS:-6}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DXQ_FUZZ=ON -DXQ_SANITIZE=ON -DXQ_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
ninja -C "$build" -j "$jobs" "${progs[@]}" >/dev/null

work="$build/campaign"
rm -rf "$work"
mkdir -p "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One target: fuzz for $secs seconds, keep going after a fault (each fault is written
# as an artifact), then minimize every artifact.
run_one() {
  local t=$1 d="$work/$1" exe
  exe="$build/fuzz/$t/$(prog_of "$t")"
  mkdir -p "$d/corpus" "$d/faults"
  cp -r "$root/fuzz/$t/corpus/." "$d/corpus/" 2>/dev/null || true
  "$exe" -runs=0 "$d/corpus" >"$d/seedlog" 2>&1 || true
  "$exe" "$d/corpus" -max_total_time="$secs" -timeout=25 -rss_limit_mb=2048 \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -artifact_prefix="$d/faults/" -print_final_stats=1 >"$d/log" 2>&1 || true
  "$exe" -runs=0 "$d/corpus" >"$d/endlog" 2>&1 || true
  local a
  for a in "$d"/faults/*; do
    [ -f "$a" ] || continue
    case $a in *.min|*.minlog) continue ;; esac
    # The minimizer writes its intermediate inputs into the working folder.
    (cd "$d/faults" && "$exe" -minimize_crash=1 -runs=20000 -exact_artifact_path="$a.min" "$a" \
        >"$a.minlog" 2>&1) || true
    [ -f "$a.min" ] || cp "$a" "$a.min"
  done
}
export -f run_one prog_of
export build work secs root

printf '%s\n' "${targets[@]}" | xargs -P "$par" -I{} bash -c 'run_one "$@"' _ {}

total_exec=0
total_faults=0
for t in "${targets[@]}"; do
  d="$work/$t"
  # With -fork the merged statistics lines carry the executions and coverage.
  execs=$(grep -Eo '#[0-9]+' "$d/log" | tail -n1 | tr -d '#')
  [ -n "$execs" ] || execs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$d/log" \
                               | awk '{s+=$2} END {print s+0}')
  seed_cov=$(grep -m1 -Eo 'INITED cov: [0-9]+' "$d/seedlog" | grep -Eo '[0-9]+$' || true)
  end_cov=$(grep -m1 -Eo 'INITED cov: [0-9]+' "$d/endlog" | grep -Eo '[0-9]+$' || true)
  faults=()
  for a in "$d"/faults/*.min; do
    [ -f "$a" ] && faults+=("$a")
  done
  printf '%-22s execs %-10s cov %s -> %s  faults %d\n' "$t" "${execs:-0}" "${seed_cov:-?}" \
      "${end_cov:-?}" "${#faults[@]}"
  for a in "${faults[@]}"; do
    kind=$(basename "${a%.min}" | cut -d- -f1)
    printf '    %s %s (%s bytes)\n' "$kind" "$a" "$(stat -c %s "$a")"
  done
  total_exec=$((total_exec + ${execs:-0}))
  total_faults=$((total_faults + ${#faults[@]}))
done
echo "targets ${#targets[@]}, executions $total_exec, faults $total_faults"
[ "$total_faults" -eq 0 ]
