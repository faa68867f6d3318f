#!/usr/bin/env bash
# Installs a build into a staging prefix and builds two consumer programs against the installed
# copy only: one through find_package, one through pkg-config. The first one then runs.
#   scripts/install-check.sh <build-dir> [--with-front]
# With --with-front it runs against a simulated front on 127.0.0.1 and expects depth records.
set -euo pipefail
build=$(realpath "$1"); with_front=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d); trap 'kill ${front_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
stage=$work/stage

cmake --install "$build" --prefix "$stage" >/dev/null
echo "installed into $stage:"; (cd "$stage" && find . -type f -o -type l | sort | sed 's/^/  /')

# Only the public API may be exported.
lib=$(find "$stage" -name 'libzvmdapi.so.[0-9]*' -type f | head -n 1)
extra=$(nm -D --defined-only "$lib" | c++filt | grep -v 'ZorvantaAPI::' || true)
if [ -n "$extra" ]; then echo "symbols exported beyond the public API:"; echo "$extra"; exit 1; fi
readelf -d "$lib" | grep 'SONAME.*libzvmdapi.so.2' >/dev/null || { echo "missing SONAME libzvmdapi.so.2"; exit 1; }

cmake -S "$root/tests/install/cmake_consumer" -B "$work/cm" -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$work/cm" >/dev/null
"$root/tests/install/pkgconfig_consumer/build.sh" "$stage" "$work/pc_consumer"
"$work/pc_consumer" >/dev/null

if [ "$with_front" = "--with-front" ]; then
  "$stage/bin/simfront" --port 0 --rate 20 --duration 60 >"$work/front.out" 2>&1 &
  front_pid=$!
  for _ in $(seq 100); do grep -q '^PORT ' "$work/front.out" && break; sleep 0.1; done
  port=$(awk '/^PORT /{print $2; exit}' "$work/front.out")
  (cd "$work" && "$work/cm/cmake_consumer" "tcp://127.0.0.1:$port")
else
  (cd "$work" && "$work/cm/cmake_consumer")
fi
echo "install check passed"
