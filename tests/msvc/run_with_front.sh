#!/usr/bin/env bash
# Runs a Windows program against a simulated front under wine, in a folder of its own with
# zvmdapi.dll beside the program (as a Windows user deploys it):
#   run_with_front.sh <wine> <simfront.exe> <zvmdapi.dll> <program.exe>
# The program gets "tcp://127.0.0.1:<port>" as its last argument; its exit code is the result.
set -euo pipefail
wine=${1:?usage: run_with_front.sh <wine> <simfront.exe> <zvmdapi.dll> <program.exe>}
front=${2:?}
dll=${3:?}
program=${4:?}
work=$(mktemp -d)
trap 'kill ${front_pid:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$program" "$dll" "$work/"
"$wine" "$front" --port 0 --rate 20 --duration 300 >"$work/front.out" 2>&1 </dev/null &
front_pid=$!
for _ in $(seq 600); do grep -q '^PORT ' "$work/front.out" && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2; exit}' "$work/front.out" | tr -d '\r')
[ -n "$port" ] || { echo "the simulated front did not start"; cat "$work/front.out"; exit 1; }
cd "$work"
"$wine" "./$(basename "$program")" "tcp://127.0.0.1:$port"
