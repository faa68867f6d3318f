# shellcheck shell=bash disable=SC2154  # the variables are those of bench-ratios.sh
# Sourced by bench-ratios.sh (WINDOWS=1 IDLE_THREADS=1) after its idle rounds, with its functions
# and variables (trees, BUILD, run, set_idle_args, wait_line, front_stop, idle_seconds): what the
# idle instance still does under wine, thread by thread. One window per tree and mode (library,
# bare) under a wine server of its own that traces every request (its debug output); per thread
# of the program, by name, the wake-ups a second (voluntary context switches, /proc) and the wine
# server requests a second (the trace's request lines of that thread within the window), and the
# same for the whole process and the server itself. The trace costs time of its own: these
# windows give counts, not the CPU figure.

trace=$(mktemp)
wine_session_end
"$wineserver" -w >/dev/null 2>&1 || true
"$wineserver" -p -d1 2>"$trace" >/dev/null </dev/null
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true

switches() {  # pid: "tid switches name" per thread
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$t/status" 2>/dev/null)" \
      "$(tr ' ' '_' <"$t/comm" 2>/dev/null)"
  done
}

trace_window() {  # tree mode seconds
  local program="$1/$BUILD/bench/bench_tcp_ratio$exe" out pid server l0 l1 w0 w1 sv0 sv1
  set_idle_args "$1" "$2" "$3" || return 1
  out=$(mktemp)
  "${run[@]}" "$program" "${idle_args[@]}" >"$out" 2>/dev/null </dev/null &
  pid=$!
  wait_line "$out" IDLE_START 900 || true
  server=$(wine_session_server_pid)
  w0=$(mktemp) w1=$(mktemp)
  l0=$(wc -l <"$trace"); switches "$pid" >"$w0"; sv0=$(awk '/^voluntary_ctxt_switches:/ {print $2}' /proc/"$server"/status)
  wait_line "$out" IDLE_END $(($3 * 10 + 600)) || true
  l1=$(wc -l <"$trace"); switches "$pid" >"$w1"; sv1=$(awk '/^voluntary_ctxt_switches:/ {print $2}' /proc/"$server"/status)
  wait "$pid" || true
  front_stop
  # Wine's thread ids (the trace's line prefix) to the system's: each thread's init request names
  # its unix_tid. Request lines are "id: name( ...", answers "id: name() = ...".
  awk -v l0="$l0" -v l1="$l1" -v s="$3" -v w0="$w0" -v w1="$w1" -v sv="$((sv1 - sv0))" '
    FNR == NR && FILENAME == w0 {before[$1] = $2; next}
    FILENAME == w1 {after[$1] = $2; name[$1] = $3; next}
    /^[0-9a-f]+: init_(first_)?thread\(/ {
      if (match($0, /unix_tid=[0-9]+/)) unix[substr($1, 1, length($1) - 1)] = substr($0, RSTART + 9, RLENGTH - 9)
    }
    FNR > l0 && FNR <= l1 && /^[0-9a-f]+: [a-z_]+\( / {requests[substr($1, 1, length($1) - 1)]++}
    END {
      for (w in requests) if (unix[w] in name) byTid[unix[w]] += requests[w]
      printf "  %-18s %10s %12s\n", "thread", "wakes/s", "requests/s"
      for (t in name) {
        wakes = (after[t] - before[t]) / s
        req = byTid[t] / s
        totalWakes += wakes; totalReq += req
        if (wakes >= 0.05 || req >= 0.05) printf "  %-18s %10.2f %12.2f\n", name[t] "/" t, wakes, req
      }
      printf "  %-18s %10.2f %12.2f\n", "process", totalWakes, totalReq
      printf "  %-18s %10.2f %12s\n", "wineserver", sv / s, "-"
    }' "$w0" "$w1" "$trace"
  rm -f "$out" "$w0" "$w1"
}

for tree in "${trees[@]}"; do
  tag=after
  [ "$tree" != "$PWD" ] && tag=before
  for mode in library heartbeat bare; do
    echo "$tag, $mode: per thread over ${idle_seconds} s (traced server)"
    trace_window "$tree" "$mode" "$idle_seconds"
  done
done
rm -f "$trace"
