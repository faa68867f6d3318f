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
#   ONLY="tcp_ratio ..." scripts/bench-ratios.sh  only these programs
#   WINDOWS=1 scripts/bench-ratios.sh [folder]  the Windows build of the programs that build for
#                                              Windows (the TCP ratio), cross-compiled with
#                                              mingw-w64 (default folder build-windows-bench)
#                                              and run under wine, each against its own bare
#                                              loop under wine in the same run
#   IDLE_SECONDS=20 IDLE_ROUNDS=5              Windows: the idle figure's window (default 20 s)
#                                              and rounds (default ROUNDS, at least 5)
#   IDLE_ONLY=1 WINDOWS=1 scripts/bench-ratios.sh  the idle figure alone (no ratio rounds)
#   IDLE_THREADS=1 WINDOWS=1 scripts/bench-ratios.sh  also one window per tree, after the rounds,
#                                              under a wine server that traces every request: per
#                                              thread of the idle instance (and of the bare
#                                              program) its wake-ups a second (voluntary context
#                                              switches) and its wine server requests a second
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
WINDOWS=${WINDOWS:-}
BUILD=${1:-build-bench}
[ -n "$WINDOWS" ] && BUILD=${1:-build-windows-bench}
ROUNDS=${ROUNDS:-3}
[ "$ROUNDS" -ge 3 ] || ROUNDS=3
JOBS=${JOBS:-$(nproc)}

programs=()
if [ -n "$WINDOWS" ]; then
  # The cross-built dependencies of the Windows build (a folder or a link to one).
  deps=${WIN_DEPS:-$PWD/build-windows/deps}
  JOBS=$JOBS scripts/install-deps-windows.sh "$deps" >/dev/null
  deps=$(cd "$deps" && pwd -P)
  configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZV_WIN_DEPS="$deps")
  exe=.exe
  [ -f bench/tcp_ratio.cpp ] && programs+=(bench_tcp_ratio)
else
  scripts/install-deps.sh
  configure=()
  exe=
  for name in tcp_ratio footprint_ratio udp_ratio scale_ratio; do
    [ -f "bench/$name.cpp" ] && programs+=("bench_$name")
  done
fi
if [ -n "${ONLY:-}" ]; then
  kept=()
  for p in "${programs[@]}"; do [[ " $ONLY " == *" ${p#bench_} "* ]] && kept+=("$p"); done
  programs=("${kept[@]}")
fi
trees=("$PWD")
[ -n "${BEFORE_TREE:-}" ] && trees=("$(cd "$BEFORE_TREE" && pwd)" "$PWD")
for tree in "${trees[@]}"; do
  (cd "$tree" && cmake -S . -B "$BUILD" "${configure[@]}" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null)
  mine=()
  for p in "${programs[@]}"; do [ -f "$tree/bench/${p#bench_}.cpp" ] && mine+=("$p"); done
  cmake --build "$tree/$BUILD" -j "$JOBS" --target "${mine[@]}" >/dev/null
done
# Windows: the idle instance's front is the native simulated front, in a process of its own (its
# socket calls make no wine server requests, and its time is not the measured process's).
simfront=
if [ -n "$WINDOWS" ]; then
  native=${SIMFRONT_BUILD:-build-bench}
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$native" -j "$JOBS" --target simfront >/dev/null
  simfront=$PWD/$native/tools/simfront/simfront
fi

run=()
if [ -n "$WINDOWS" ]; then
  # As the Windows tests run: a throw-away wine prefix in the build folder, wine's own messages
  # off, one wine server for the whole run.
  wine=$(sed -n 's/^ZV_WINE64:FILEPATH=//p' "$PWD/$BUILD/CMakeCache.txt")
  [ -x "$wine" ] || { echo "no wine64 found (see scripts/install-deps-windows.sh)" >&2; exit 1; }
  source "$(dirname "$0")/wine-session.sh"
  wine_session_start "$wine" "$PWD/$BUILD/wineprefix"
  run=("$wine")
fi

results=$(mktemp)
trap 'rm -f "$results"; declare -F front_stop >/dev/null && front_stop; [ -n "$WINDOWS" ] && wine_session_end; true' EXIT
ratio_rounds=$ROUNDS
[ -n "${IDLE_ONLY:-}" ] && ratio_rounds=0
for ((round = 1; round <= ratio_rounds; round++)); do
  # Alternate the order, so no program always runs on a warm or a cold machine.
  order=("${programs[@]}")
  if ((round % 2 == 0)); then
    order=()
    for ((i = ${#programs[@]} - 1; i >= 0; i--)); do order+=("${programs[$i]}"); done
  fi
  for p in "${order[@]}"; do
    for tree in "${trees[@]}"; do
      [ -x "$tree/$BUILD/bench/$p$exe" ] || continue
      tag=after
      [ "$tree" != "$PWD" ] && tag=before
      echo "round $round/$ROUNDS: $p ($tag)" >&2
      args=(--ratio)
      [ "$p" = bench_scale_ratio ] && args+=(--slow-seconds "${SLOW_SECONDS:-10}")
      if ! "${run[@]}" "$tree/$BUILD/bench/$p$exe" "${args[@]}" >"$results.out" 2>"$results.err" </dev/null; then
        echo "  $p failed: $(tr '\n' ' ' <"$results.err")" >&2
      fi
      tr -d '\r' <"$results.out" | grep '^RATIO ' | sed "s/^/$tag /" >>"$results" || true
      tr -d '\r' <"$results.out" | grep '^SENDER ' | sed 's/^/  /' >&2 || true
    done
  done
done
rm -f "$results.out" "$results.err"

# Windows: the idle figure, read from outside (the wine process and the wine server together,
# their threads' time on a processor from /proc): the TCP ratio program with one instance logged
# in and idle at the native simulated front (started for the window, feed off), against the same
# program with only a blocked thread, one window each per round (idle_cpu, the goal's figure). A
# tree whose program cannot be pointed at a front runs its own front in the measured process.
# Also the heartbeat's socket work alone (idle_cpu_heartbeat, no goal): one thread that answers a
# native peer's 16 bytes every 5 s, as the instance answers the front's heartbeat.
front_pid='' front_out='' front_port=''
front_start() {  # command...: starts a peer that prints "PORT n" once it listens (front_pid, front_port)
  front_out=$(mktemp)
  "$@" >"$front_out" 2>/dev/null </dev/null &
  front_pid=$!
  front_port=
  for _ in $(seq 100); do
    front_port=$(sed -n 's/^PORT //p' "$front_out")
    [ -n "$front_port" ] && return 0
    sleep 0.1
  done
  echo "the peer of the idle run did not listen" >&2
  front_stop
  return 1
}
front_stop() {
  [ -n "$front_pid" ] && { kill -TERM "$front_pid" 2>/dev/null || true; wait "$front_pid" 2>/dev/null || true; }
  [ -n "$front_out" ] && rm -f "$front_out"
  front_pid='' front_out=''
}
# The heartbeat yardstick's peer (native): sends 16 bytes every 5 s, as the simulated front sends
# its heartbeat after 5 idle seconds, and takes the answer.
heartbeat_peer=(python3 -c '
import socket, time
l = socket.socket()
l.bind(("127.0.0.1", 0))
l.listen(1)
print("PORT", l.getsockname()[1], flush=True)
c, _ = l.accept()
while True:
    time.sleep(5)
    try:
        c.sendall(bytes(16))
        c.recv(64)
    except OSError:
        break
')
idle_args=()
set_idle_args() {  # tree mode seconds: idle_args, the program's arguments (its peer started)
  idle_args=(--idle "$2" "$3")
  if [ "$2" = library ] && grep -q -- '--front' "$1/bench/tcp_ratio.cpp"; then
    front_start "$simfront" --no-feed --port 0 || return 1
    idle_args+=(--front "127.0.0.1:$front_port")
  elif [ "$2" = heartbeat ]; then
    front_start "${heartbeat_peer[@]}" || return 1
    idle_args+=(--front "127.0.0.1:$front_port")
  fi
}
wait_line() {  # file line tenths: waits for the line in the file
  for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
idle_cpu_of() {  # tree mode seconds -> share of one core in percent
  local program="$1/$BUILD/bench/bench_tcp_ratio$exe" out pid server c0 s0 c1 s1
  set_idle_args "$1" "$2" "$3" || return 1
  out=$(mktemp)
  "${run[@]}" "$program" "${idle_args[@]}" >"$out" 2>/dev/null </dev/null &
  local launcher=$!
  if ! wait_line "$out" IDLE_START 600; then  # it failed (no front, no login): no figure
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    front_stop
    rm -f "$out"
    return 1
  fi
  pid=$launcher  # wine's loader becomes the program's own process
  server=$(wine_session_server_pid)  # the server of this run's prefix
  # nanoseconds on a processor, summed over the process's threads
  cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%.0f", t}'; }
  c0=$(cpu "$pid"); s0=$(cpu "$server")
  wait_line "$out" IDLE_END $(($3 * 10 + 300)) || true
  c1=$(cpu "$pid"); s1=$(cpu "$server")
  wait "$launcher" || true
  front_stop
  rm -f "$out"
  awk -v a=$((c1 - c0 + s1 - s0)) -v s="$3" 'BEGIN {printf "%.4f", 100 * a / 1e9 / s}'
}
idle_seconds=${IDLE_SECONDS:-20}
idle_rounds=${IDLE_ROUNDS:-$ROUNDS}
[ "$idle_rounds" -ge 5 ] || idle_rounds=5
if [ -n "$WINDOWS" ] && [ -f bench/tcp_ratio.cpp ]; then
  for ((round = 1; round <= idle_rounds; round++)); do
    for tree in "${trees[@]}"; do
      tag=after
      [ "$tree" != "$PWD" ] && tag=before
      grep -q -- '--idle' "$tree/bench/tcp_ratio.cpp" || continue  # a tree without the idle mode
      grep -q -- '--front' "$tree/bench/tcp_ratio.cpp" || echo "  ($tag: its front runs in the measured process)" >&2
      echo "round $round/$idle_rounds: idle_cpu ($tag)" >&2
      lib=$(idle_cpu_of "$tree" library "$idle_seconds") || lib=
      bare=$(idle_cpu_of "$tree" bare "$idle_seconds") || bare=
      [ -n "$lib" ] && [ -n "$bare" ] || { echo "  an idle run failed" >&2; continue; }
      echo "$tag RATIO idle_cpu $lib $bare pct_core" >>"$results"
      # The socket work of the heartbeat alone, against the same blocked thread (no goal): what
      # of the library's figure wine's socket calls take.
      if grep -q 'library|heartbeat|bare' "$tree/bench/tcp_ratio.cpp"; then
        beat=$(idle_cpu_of "$tree" heartbeat "$idle_seconds") || beat=
        [ -n "$beat" ] && echo "$tag RATIO idle_cpu_heartbeat $beat $bare pct_core" >>"$results"
      fi
    done
  done
fi
[ -n "$WINDOWS" ] && [ -n "${IDLE_THREADS:-}" ] && source "$(dirname "$0")/idle-threads.sh"

# goal per name: comparison and bound; "ratio" goals compare library/bare, "value" goals the
# library's figure.
goal() {
  if [ -n "$WINDOWS" ]; then  # the goals under wine
    case "$1" in
      tcp_level0) echo "ratio >= 0.25"; return ;;
      tcp_level3) echo "ratio >= 0.1"; return ;;
      latency_p50) echo "ratio <= 5"; return ;;
      idle_cpu) echo "ratio <= 1"; return ;;  # no more than a blocked thread's process
    esac
  fi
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
