#!/usr/bin/env bash
# Builds the ratio benchmarks (Release) and runs every one of them in alternating rounds, then
# prints one line per goal: the library's figure (median and range over the rounds), the bare
# figure (median and range), their ratio (of the medians: the goal's figure), the median and
# range of each round's own ratio, the goal, and whether it is met.
#
#   scripts/bench-ratios.sh [build folder]     (default build-bench)
#   ROUNDS=5 scripts/bench-ratios.sh           (default 3; at least 3)
#   BEFORE_TREE=dir scripts/bench-ratios.sh    also builds the same programs in another source
#                                              tree (an older state of the code with these
#                                              benchmark files) and runs both in each round,
#                                              for a before-and-after table from one run
#   SLOW_SECONDS=60 scripts/bench-ratios.sh    length of the slow program's run in the scaling
#                                              benchmark (default 10 here, so that a round stays
#                                              within a few minutes; the program's own default
#                                              is 60)
#
# A ratio program prints "RATIO <name> <library> <bare> <unit>" with --ratio; unit per_s
# (higher is better, ratio library/bare), us (lower is better, ratio "N x"), or an absolute
# figure (pct_core, MB, per_line, pct, ms, share, lines) whose goal is on the library's figure
# alone. A figure without a goal is printed for the record ("none").
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
ROUNDS=${ROUNDS:-3}
[ "$ROUNDS" -ge 3 ] || ROUNDS=3
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh
programs=()
for name in tcp_ratio footprint_ratio udp_ratio scale_ratio; do
  [ -f "bench/$name.cpp" ] && programs+=("bench_$name")
done
trees=("$PWD")
[ -n "${BEFORE_TREE:-}" ] && trees=("$(cd "$BEFORE_TREE" && pwd)" "$PWD")
for tree in "${trees[@]}"; do
  cmake -S "$tree" -B "$tree/$BUILD" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
  mine=()
  for p in "${programs[@]}"; do [ -f "$tree/bench/${p#bench_}.cpp" ] && mine+=("$p"); done
  cmake --build "$tree/$BUILD" -j "$JOBS" --target "${mine[@]}" >/dev/null
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= ROUNDS; round++)); do
  # Alternate the order, so no program always runs on a warm or a cold machine.
  order=("${programs[@]}")
  if ((round % 2 == 0)); then
    order=()
    for ((i = ${#programs[@]} - 1; i >= 0; i--)); do order+=("${programs[$i]}"); done
  fi
  for p in "${order[@]}"; do
    for tree in "${trees[@]}"; do
      [ -x "$tree/$BUILD/bench/$p" ] || continue
      tag=after
      [ "$tree" != "$PWD" ] && tag=before
      echo "round $round/$ROUNDS: $p ($tag)" >&2
      args=(--ratio)
      [ "$p" = bench_scale_ratio ] && args+=(--slow-seconds "${SLOW_SECONDS:-10}")
      if ! "$tree/$BUILD/bench/$p" "${args[@]}" >"$results.out" 2>"$results.err"; then
        echo "  $p failed: $(tr '\n' ' ' <"$results.err")" >&2
      fi
      grep '^RATIO ' "$results.out" | sed "s/^/$tag /" >>"$results" || true
      grep '^SENDER ' "$results.out" | sed 's/^/  /' >&2 || true
    done
  done
done
rm -f "$results.out" "$results.err"

# goal per name: comparison and bound; "ratio" goals compare library/bare, "value" goals the
# library's figure.
goal() {
  case "$1" in
    tcp_level0) echo "ratio >= 0.8" ;;
    tcp_level3) echo "ratio >= 0.5" ;;
    latency_p50) echo "ratio <= 2.5" ;;
    udp_receiver_bound) echo "ratio >= 0.6" ;;
    udp_lossless_rate) echo "value >= 200000" ;;
    instances_4 | instances_16 | instances_64) echo "ratio >= 0.95" ;;
    idle_cpu) echo "value <= 0.05" ;;
    idle_rss) echo "value <= 14" ;;
    allocs_per_line) echo "value <= 0.001" ;;
    *) echo "none" ;;
  esac
}

stats() {  # median, min, max of the numbers on standard input
  sort -g | awk '{v[NR] = $1} END {if (NR == 0) {print "0 0 0"; exit}
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR]}'
}

failed=0
table() {  # the table of one tag
local tag=$1 name unit lm llo lhi bm blo bhi pm plo phi paired rounds kind op bound verdict shown result
printf '%-16s %-34s %-34s %-10s %-24s %-16s %s\n' name library bare ratio "paired [range]" goal result
for name in $(awk -v t="$tag" '$1 == t {print $3}' "$results" | awk '!seen[$0]++'); do
  unit=$(awk -v t="$tag" -v n="$name" '$1 == t && $3 == n {print $6; exit}' "$results")
  read -r lm llo lhi < <(awk -v t="$tag" -v n="$name" '$1 == t && $3 == n {print $4}' "$results" | stats)
  read -r bm blo bhi < <(awk -v t="$tag" -v n="$name" '$1 == t && $3 == n {print $5}' "$results" | stats)
  # The ratio of each round's own pair (library and bare measured by one run), its median and
  # range: the spread of the machine between rounds cancels out of it.
  read -r pm plo phi < <(awk -v t="$tag" -v n="$name" '$1 == t && $3 == n && $5 > 0 {print $4 / $5}' "$results" | stats)
  paired=-
  [ "$unit" = us ] && paired=$(printf '%.2f x [%.2f..%.2f]' "$pm" "$plo" "$phi")
  [ "$unit" = per_s ] && paired=$(printf '%.3f [%.3f..%.3f]' "$pm" "$plo" "$phi")
  rounds=$(awk -v t="$tag" -v n="$name" '$1 == t && $3 == n' "$results" | wc -l)
  read -r kind op bound <<<"$(goal "$name")"
  verdict=$(awk -v lm="$lm" -v bm="$bm" -v unit="$unit" -v kind="$kind" -v op="$op" -v b="$bound" 'BEGIN {
      r = (bm > 0) ? lm / bm : 0
      shown = (unit == "us") ? sprintf("%.2f x", r) : (unit == "per_s" ? sprintf("%.3f", r) : "-")
      x = (kind == "ratio") ? r : lm
      ok = (kind == "none") ? 1 : ((op == ">=") ? (x >= b) : (x <= b))
      printf "%s|%s", shown, (kind == "none") ? "-" : (ok ? "met" : "NOT met") }')
  shown=${verdict%|*}
  result=${verdict#*|}
  [ "$tag" = after ] && [ "$result" = "NOT met" ] && failed=$((failed + 1))
  printf '%-16s %-34s %-34s %-10s %-24s %-16s %s (%d rounds)\n' "$name" \
    "$(printf '%.4g %s [%.4g..%.4g]' "$lm" "$unit" "$llo" "$lhi")" \
    "$(printf '%.4g %s [%.4g..%.4g]' "$bm" "$unit" "$blo" "$bhi")" \
    "$shown" "$paired" "$kind $op $bound" "$result" "$rounds"
done
}
if [ -n "${BEFORE_TREE:-}" ]; then
  echo "before ($BEFORE_TREE):"
  table before
  echo "after:"
fi
table after
# A measurement, not a test: the figures are the output, whatever they say.
if [ "$failed" -eq 0 ]; then echo "every goal met"; else echo "$failed goal(s) not met"; fi
