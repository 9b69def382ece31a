#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; installs only what is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libsnappy1v5 libsnappy-dev clang binutils)
extra_file="$(dirname "$0")/packages.txt"
if [ -f "$extra_file" ]; then
  while read -r p; do
    case "$p" in ""|\#*) ;; *) packages+=("$p") ;; esac
  done < "$extra_file"
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
