#!/usr/bin/env bash
# Runs the README's lines for reaching the demo server from unixODBC, pyodbc and a C
# program, as a new user would: in a scratch checkout whose build/release is this
# build tree and whose home is a temporary folder, with a free port in place of the
# README's. Each block marked "readme-run: NAME" but the build is run as it stands.
#   readme_reach.sh SOURCE_DIR BUILD_DIR [SANITIZER_RUNTIME]
set -euo pipefail
src=$1
build=$2
asan_rt=${3:-}
tmp=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The README's blocks: an indented code block after its "<!-- readme-run: NAME -->" line.
block() {
  awk -v want="$1" '
    $0 == "<!-- readme-run: " want " -->" { on = 1; next }
    on && /^    / { print substr($0, 5); seen = 1; next }
    on && seen && /^$/ { getline nxt; if (nxt ~ /^    /) { print ""; print substr(nxt, 5); next } exit }
    on && seen { exit }
  ' "$src/README.md"
}
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$tmp/checkout/build" "$tmp/home"
ln -s "$build" "$tmp/checkout/build/release"
ln -s "$src/include" "$tmp/checkout/include"
cd "$tmp/checkout"
export HOME="$tmp/home"
# Debian's python3, which has python3-pyodbc, as on a fresh machine.
export PATH="/usr/bin:$PATH"
run_env=()
if [[ -n "$asan_rt" ]]; then
  # The libraries are built with the sanitizers: their runtime comes first. Leaks
  # are the in-process tests' business.
  run_env=(env "LD_PRELOAD=$asan_rt" ASAN_OPTIONS=detect_leaks=0)
fi
for name in server odbc pyodbc c; do
  block "$name" | sed "s/6100/$port/g" > "$tmp/$name.sh"
  [[ -s "$tmp/$name.sh" ]] || { echo "README has no block $name"; exit 1; }
done

# The server block starts the server in the background; its port must answer first.
"${run_env[@]}" bash -c "source '$tmp/server.sh'; echo \$! > '$tmp/server.pid'; wait" \
  > "$tmp/server.out" 2>&1 &
for _ in $(seq 100); do
  if [[ -s "$tmp/server.pid" ]] && grep -q "^PORT $port" "$tmp/server.out" 2>/dev/null; then break; fi
  sleep 0.1
done
server_pid=$(cat "$tmp/server.pid" 2>/dev/null || true)
grep -q "^PORT $port" "$tmp/server.out" || { echo "server did not start:"; cat "$tmp/server.out"; exit 1; }

fail=0
expect() {  # name, text the block's output must hold
  local out
  out=$("${run_env[@]}" bash -e "$tmp/$1.sh" 2>&1) || { echo "block $1 failed:"; echo "$out"; fail=1; return; }
  if ! grep -qF -- "$2" <<<"$out"; then
    echo "block $1 did not print '$2':"; echo "$out"; fail=1
  fi
}
expect odbc "| hello "
# The odbc block exports the data source's files for the pyodbc lines.
cat "$tmp/odbc.sh" "$tmp/pyodbc.sh" > "$tmp/odbc_pyodbc.sh"
expect odbc_pyodbc "[(1, 'one')]"
expect c "hello from xq"
if [[ $fail == 0 ]]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $fail
