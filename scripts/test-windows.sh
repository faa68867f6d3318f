#!/usr/bin/env bash
# Runs the Windows build's tests under wine:   scripts/test-windows.sh <build-windows> [jobs]
# A throw-away wine prefix inside the build folder and one wine server for the whole run (see
# wine-session.sh); each test program passes only if it exits 0 after its closing summary.
# Then the semaphores and events of the platform layer 100 times over in one program (their races
# are rare per run, and under wine's scheduler they fall otherwise than on Linux), with a time
# limit that a wait stuck past its time-out would overrun. Then the install check of the DLL:
# installed into a staging prefix (the DLL stripped, its debug information beside it), the
# package's import library for each ABI, and a consumer program built against the installed copy
# alone (CMake package, import library) runs against a simulated front.
set -euo pipefail
build=$(cd "${1:?usage: test-windows.sh <build folder> [jobs]}" && pwd)
jobs=${2:-$(nproc)}
wine=$(sed -n 's/^ZV_WINE64:FILEPATH=//p' "$build/CMakeCache.txt")
[ -x "$wine" ] || { echo "no wine64 found (see scripts/install-deps-windows.sh)" >&2; exit 1; }
source "$(dirname "$0")/wine-session.sh"
wine_session_start "$wine" "$build/wineprefix"
trap wine_session_end EXIT
root=$(cd "$(dirname "$0")/.." && pwd)

# ctest under a watch on the wine server: should the server end during the run (seen now and
# then in the first second of a run, with no message), its programs end at once or wait for
# ever, so they are ended as the server ends, and the run says so.
run_ctest() {
  local server rc
  server=$(wine_session_server_pid)
  [ -n "$server" ] || { echo "no wine server runs for $WINEPREFIX" >&2; return 1; }
  (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900 "$@") &
  local tests=$!
  (
    tail --pid="$server" -f /dev/null 2>/dev/null &
    waiter=$!
    trap 'kill "$waiter" 2>/dev/null; exit 0' TERM
    wait "$waiter"
    if kill -0 "$tests" 2>/dev/null; then
      echo "the wine server (process $server) ended during the run: its test programs are ended"
      # The programs the wrappers started (a program whose first thread has ended shows no
      # longer as a wine program, but is still their child), then any other of the prefix.
      for wrapper in $(pgrep -f -- "$root/tests/wine_gtest.sh"); do pkill -KILL -P "$wrapper" || true; done
      wine_session_kill_programs
    fi
  ) &
  local watch=$!
  rc=0
  wait "$tests" || rc=$?
  kill "$watch" 2>/dev/null || true
  wait "$watch" 2>/dev/null || true
  server_lost=
  [ "$(wine_session_server_pid)" = "$server" ] || server_lost=1
  return "$rc"
}
# A run that lost its server runs the failed programs once more, in a new prefix under a new
# server (in the old one the services that went with the server do not all come back); any
# other failure stands.
if ! run_ctest; then
  [ -n "$server_lost" ] || exit 1
  echo "== the failed test programs once more, in a new wine prefix"
  wine_session_end
  rm -rf "$build/wineprefix"
  wine_session_start "$wine" "$build/wineprefix"
  run_ctest --rerun-failed
fi

echo "== semaphores and events under wine, 100 rounds"
sync_tests='PlatformSemaphore.*:CSyncSemaphoreTest.*:CGEventTest.*:CMutexEventTest.*:CSectionEventTest.*:AutoResetEventTest.*'
timeout 600 "$wine" "$build/tests/support_tests.exe" --gtest_filter="$sync_tests" --gtest_repeat=100 \
    --gtest_brief=1 </dev/null

echo "== Windows install check (staging prefix, find_package consumer under wine)"
work=$(mktemp -d)
trap 'kill ${front_pid:-} 2>/dev/null || true; rm -rf "$work"; wine_session_end' EXIT
cmake --install "$build" --prefix "$work/stage" >/dev/null
# The installed DLL carries no debug information, only the link to the file that has it.
dump=x86_64-w64-mingw32-objdump
if "$dump" -h "$work/stage/bin/zvmdapi.dll" | grep -q ' \.debug_' ||
   ! "$dump" -h "$work/stage/bin/zvmdapi.dll" | grep -q ' \.gnu_debuglink' ||
   ! "$dump" -h "$work/stage/bin/zvmdapi.dll.debug" | grep -q ' \.debug_info'; then
  echo "the installed zvmdapi.dll is not stripped with its debug information in zvmdapi.dll.debug"; exit 1
fi
# The package's import library: mingw's for mingw-w64, zvmdapi.lib for the Visual C++ ABI.
pick="$root/tests/install/import_library_pick"
cmake -S "$pick" -B "$work/pick-gnu" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$work/stage" -DZV_EXPECT=libzvmdapi.dll.a >/dev/null
cmake -S "$pick" -B "$work/pick-msvc" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_COMPILER_TARGET=x86_64-pc-windows-msvc -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
    -DCMAKE_AR="$(command -v llvm-ar)" -DCMAKE_PREFIX_PATH="$work/stage" -DZV_EXPECT=zvmdapi.lib >/dev/null
cmake -S "$root/tests/install/cmake_consumer" -B "$work/cm" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$work/stage" -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$work/cm" >/dev/null
cp "$work/stage/bin/zvmdapi.dll" "$work/cm/"
"$wine" "$work/stage/bin/simfront.exe" --port 0 --rate 20 --duration 60 >"$work/front.out" 2>&1 </dev/null &
front_pid=$!
for _ in $(seq 300); do grep -q '^PORT ' "$work/front.out" && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2; exit}' "$work/front.out" | tr -d '\r')
[ -n "$port" ] || { echo "the simulated front did not start"; cat "$work/front.out"; exit 1; }
(cd "$work" && "$wine" "$work/cm/cmake_consumer.exe" "tcp://127.0.0.1:$port")
echo "Windows install check passed"
