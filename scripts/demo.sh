#!/usr/bin/env bash
# The demo of `make demo`: starts the simulated front on a free local port with a small
# scripted market that moves, runs mdcli against it, and prints the ticks as CSV lines.
# Stops by itself after a bounded time and always stops the server.
# With DEMO_UDP=1 mdcli also registers a "udp://127.0.0.1:<free port>" front, and udpsend sends
# ticks of sc2609 (volumes from 100000 up) to that port, so the CSV shows ticks that came by UDP.
#
#   scripts/demo.sh <build-dir>      (make demo: scripts/demo.sh build; DEMO_UDP=1 make demo)
set -euo pipefail

build="${1:-build}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
simfront="$build/tools/simfront/simfront"
mdcli="$build/tools/mdcli/mdcli"
udpsend="$build/tools/udpsend/udpsend"
udp="${DEMO_UDP:-}"
if [ "$udp" = 0 ]; then udp=""; fi
exes=("$simfront" "$mdcli")
if [ -n "$udp" ]; then exes+=("$udpsend"); fi
for exe in "${exes[@]}"; do
  if [ ! -x "$exe" ]; then
    echo "demo: $exe is missing; build first (make build)" >&2
    exit 1
  fi
done

records="${DEMO_RECORDS:-40}"   # CSV records to print
limit="${DEMO_SECONDS:-30}"     # hard bound on the whole run
flow="$(mktemp -d "${TMPDIR:-/tmp}/zvdemo.XXXXXX")"
server_pid=""
sender_pid=""

cleanup() {
  if [ -n "$sender_pid" ] && kill -0 "$sender_pid" 2>/dev/null; then
    kill "$sender_pid" 2>/dev/null || true
    wait "$sender_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  exec 3<&- 2>/dev/null || true
  rm -rf "$flow"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A UDP port that no socket holds now (local ports of /proc/net/udp{,6}, in hex).
free_udp_port() {
  local p hex
  for _ in $(seq 1 100); do
    p=$((20000 + RANDOM % 40000))
    printf -v hex '%04X' "$p"
    if ! grep -qs ":$hex " /proc/net/udp /proc/net/udp6; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# The udpsend script (key market code month price volume time): sc2609 of the exchange with
# the one-character market code "1" in demo-market.txt (the compact feed carries one character
# of the market code), four ticks a second for the whole run, clock from now.
write_udp_script() {
  local start i s price
  start=$((10#$(date +%H) * 3600 + 10#$(date +%M) * 60 + 10#$(date +%S)))
  for i in $(seq 0 $((limit * 4))); do
    s=$(((start + i / 4) % 86400))
    price=$((5605 + (i * 7) % 11 - 5))
    printf '7001 1 sc 2609 %d.%d %d %02d:%02d:%02d\n' $((price / 10)) $((price % 10)) \
      $((100000 + i)) $((s / 3600)) $((s / 60 % 60)) $((s % 60))
  done
}

day="$(date +%Y%m%d)"
rate=4
instruments=(cu2609 au2612 m2609 IF2609)
fronts=()
if [ -n "$udp" ]; then
  rate=1   # fewer TCP ticks, so the UDP ones stand out in the first records
  instruments+=(sc2609)
  udp_port="$(free_udp_port)" || { echo "demo: no free UDP port found" >&2; exit 1; }
  fronts+=(--front "udp://127.0.0.1:$udp_port")
  write_udp_script > "$flow/udp-ticks.txt"
fi

# The server prints "PORT <n>" first; it also ends by itself after the time bound.
exec 3< <(exec "$simfront" --port 0 --rate "$rate" --sync full --market "$here/demo-market.txt" \
  --trading-day "$day" --duration "$((limit + 5))" -a demo:demo 2>&1)
server_pid=$!
port=""
if read -r -t 10 word value <&3 && [ "$word" = "PORT" ]; then port="$value"; fi
if [ -z "$port" ]; then
  echo "demo: the simulated front did not start" >&2
  exit 1
fi
echo "demo: simulated front on 127.0.0.1:$port; mdcli prints $records records (status on stderr)" >&2

if [ -n "$udp" ]; then
  # Ticks sent before the subscription are dropped by the library; the first seconds of the
  # script are lost that way, the rest arrive. udpsend ends with its script.
  echo "demo: udpsend sends sc2609 ticks to udp://127.0.0.1:$udp_port" >&2
  ( exec timeout "$((limit + 5))" "$udpsend" --port "$udp_port" --interval-ms 250 \
      --date "$day" --script "$flow/udp-ticks.txt" >/dev/null ) &
  sender_pid=$!
fi

run_client() {
  MDCLI_PASSWORD=demo "$mdcli" --front "tcp://127.0.0.1:$port" \
    "${fronts[@]}" --broker 9999 --user demo \
    --count "$records" --duration "$limit" --flow-dir "$flow" "${instruments[@]}"
}
status=0
if [ -t 1 ]; then
  # On a terminal, a readable subset of the columns: day, instrument, exchange, last price,
  # volume, time, milliseconds, best bid and ask with their volumes (DEMO_FULL=1: every column).
  # The UDP ticks carry their price in Price5 (line field 13), so DEMO_UDP=1 shows that column too.
  columns=1-3,5,12,21-26
  if [ -n "$udp" ]; then columns=1-3,5,9,12,21-26; fi
  if [ -n "${DEMO_FULL:-}" ]; then
    run_client || status=$?
  else
    run_client | cut -d, -f"$columns" || status=$?
  fi
else
  run_client || status=$?
fi
echo "demo: done" >&2
exit $status
