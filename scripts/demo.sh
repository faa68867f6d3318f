#!/usr/bin/env bash
# The demo of `make demo`: starts the simulated front on a free local port with a small
# scripted market that moves, runs mdcli against it, and prints the ticks as CSV lines.
# Stops by itself after a bounded time and always stops the server.
#
#   scripts/demo.sh <build-dir>      (make demo: scripts/demo.sh build)
set -euo pipefail

build="${1:-build}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
simfront="$build/tools/simfront/simfront"
mdcli="$build/tools/mdcli/mdcli"
for exe in "$simfront" "$mdcli"; do
  if [ ! -x "$exe" ]; then
    echo "demo: $exe is missing; build first (make build)" >&2
    exit 1
  fi
done

records="${DEMO_RECORDS:-40}"   # CSV records to print
limit="${DEMO_SECONDS:-30}"     # hard bound on the whole run
flow="$(mktemp -d "${TMPDIR:-/tmp}/zvdemo.XXXXXX")"
server_pid=""

cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  exec 3<&- 2>/dev/null || true
  rm -rf "$flow"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server prints "PORT <n>" first; it also ends by itself after the time bound.
exec 3< <(exec "$simfront" --port 0 --rate 4 --sync full --market "$here/demo-market.txt" \
  --duration "$((limit + 5))" -a demo:demo 2>&1)
server_pid=$!
port=""
if read -r -t 10 word value <&3 && [ "$word" = "PORT" ]; then port="$value"; fi
if [ -z "$port" ]; then
  echo "demo: the simulated front did not start" >&2
  exit 1
fi
echo "demo: simulated front on 127.0.0.1:$port; mdcli prints $records records (status on stderr)" >&2

run_client() {
  MDCLI_PASSWORD=demo "$mdcli" --front "tcp://127.0.0.1:$port" --broker 9999 --user demo \
    --count "$records" --duration "$limit" --flow-dir "$flow" \
    cu2609 au2612 m2609 IF2609
}
status=0
if [ -t 1 ]; then
  # On a terminal, a readable subset of the columns: day, instrument, exchange, last price,
  # volume, time, milliseconds, best bid and ask with their volumes (DEMO_FULL=1: every column).
  if [ -n "${DEMO_FULL:-}" ]; then
    run_client || status=$?
  else
    run_client | cut -d, -f1-3,5,12,21-26 || status=$?
  fi
else
  run_client || status=$?
fi
echo "demo: done" >&2
exit $status
