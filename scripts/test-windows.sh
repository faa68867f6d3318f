#!/usr/bin/env bash
# Runs the Windows build's tests under wine:   scripts/test-windows.sh <build-windows> [jobs]
# A throw-away wine prefix inside the build folder, wine's own messages off, one wine server kept
# running for the whole run (and ended afterwards) so that each test program starts quickly.
set -euo pipefail
build=$(cd "${1:?usage: test-windows.sh <build folder> [jobs]}" && pwd)
jobs=${2:-$(nproc)}
wine=$(sed -n 's/^ZV_WINE64:FILEPATH=//p' "$build/CMakeCache.txt")
[ -x "$wine" ] || { echo "no wine64 found (see scripts/install-deps-windows.sh)" >&2; exit 1; }
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the wine prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
# The wine server and the services that the first program starts stay for the whole run; started
# here with their output elsewhere, they hold no test's output open (ctest waits for its end).
"$wineserver" -p >/dev/null 2>&1 </dev/null || true  # one may run already
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900
