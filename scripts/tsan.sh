#!/usr/bin/env bash
# The unit and end-to-end tests under ThreadSanitizer (GCC), in their own build directory.
#
#   scripts/tsan.sh [build-dir]        default build-tsan; TSAN_JOBS sets the build/test parallelism
#
# A test process that saw a race ends with exit code 66 after its run, so every race of the run is
# reported (ctest --output-on-failure shows them) and fails its test. No suppression file: a race in
# our code is mended, not hidden.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
jobs=${TSAN_JOBS:-$(nproc)}

flags="-fsanitize=thread -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=OFF -DZV_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "$jobs"

# second_deadlock_stack: both stacks of a lock-order inversion; history_size: older accesses kept,
# so a report names both sides of a race.
export TSAN_OPTIONS="second_deadlock_stack=1:history_size=4:exitcode=66${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900)
