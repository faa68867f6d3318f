#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang-14 and runs each for a bounded time.
#
#   scripts/fuzz.sh [target ...]   build, then run each target (default: all) FUZZ_SECONDS seconds
#   scripts/fuzz.sh seeds          rewrite the seed corpora fuzz/corpus/<target>/ with the encoders
#
#   FUZZ_SECONDS  seconds per target (default 60; CI uses 20)
#   FUZZ_BUILD    build directory (default build-fuzz)
#   FUZZ_JOBS     build parallelism (default nproc)
#
# A target starts from the inputs it kept in earlier runs ($FUZZ_BUILD/corpus/<target>/, where new
# inputs go) and the seeds and regression cases in the repository (fuzz/corpus/<target>/, never
# written by a run). A crash, a sanitizer report, a broken check or a hang stops that target; its
# input is left in $FUZZ_BUILD/artifacts/<target>/. Once mended, copy the input into
# fuzz/corpus/<target>/ as a regression case. The exit status is non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}

scripts/install-deps.sh fuzz  # clang-14 and libclang-rt-14-dev besides the usual packages
cmake -S . -B "$build" -DZV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_BUILD_TYPE=Debug -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF -DZV_INSTALL=OFF >/dev/null
# Keep going past a source that does not compile, so the other targets still run; the run fails.
build_ok=1
cmake --build "$build" --target zv_fuzz_all -j "$jobs" -- -k || build_ok=0

if [ "${1:-}" = "seeds" ]; then
    "$build/fuzz/fuzz_corpus_gen" fuzz/corpus
    echo "seed corpora written to fuzz/corpus/"
    exit 0
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in fuzz/*_fuzz.cpp; do
        name=$(basename "$src" _fuzz.cpp)
        targets+=("$name")
    done
fi

failed=()
summary=()
for name in "${targets[@]}"; do
    bin="$build/fuzz/fuzz_$name"
    [ -x "$bin" ] || { echo "no such target: $name"; failed+=("$name"); continue; }
    work="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    log="$build/fuzz-$name.log"
    mkdir -p "$work" "$artifacts" "fuzz/corpus/$name"
    echo "== fuzz_$name for ${seconds}s"
    set +e
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
        "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$name" >"$log" 2>&1
    rc=$?
    set -e
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$name: ${execs:-?} executions, exit $rc")
    if [ $rc -ne 0 ]; then
        failed+=("$name")
        echo "fuzz_$name FAILED (exit $rc); log: $log"
        grep -E "ERROR|SUMMARY|fuzz check failed|Test unit written" "$log" | head -20 || true
    fi
done

echo "== fuzz summary (${seconds}s per target)"
printf '  %s\n' "${summary[@]}"
[ $build_ok -eq 1 ] || { echo "the build failed (see above): some targets may be missing or stale"; failed+=("build"); }
if [ ${#failed[@]} -ne 0 ]; then
    echo "failed: ${failed[*]}"
    exit 1
fi
