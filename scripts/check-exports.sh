#!/usr/bin/env bash
# The Windows DLL exports exactly what the Linux shared library exports:
#   scripts/check-exports.sh <linux build folder> <windows build folder>
set -euo pipefail
linux=${1:?usage: check-exports.sh <linux build> <windows build>}
windows=${2:?usage: check-exports.sh <linux build> <windows build>}
so=$(find "$linux" -maxdepth 1 -name 'libzvmdapi.so.[0-9]*' -type f | head -n 1)
dll="$windows/zvmdapi.dll"
[ -n "$so" ] && [ -f "$dll" ] || { echo "check-exports: libzvmdapi.so.* in $linux and zvmdapi.dll in $windows needed" >&2; exit 1; }
[ -f "$windows/zvmdapi.lib" ] || { echo "check-exports: no import library $windows/zvmdapi.lib" >&2; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
nm -D --defined-only "$so" | awk '{print $NF}' | sort >"$work/linux"
# The names of the DLL's export table ("[ n] name" lines after the name pointer table's title).
x86_64-w64-mingw32-objdump -p "$dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {on=0} on && $1 == "[" {print $NF; next} on {print $NF}' |
  sort >"$work/windows"
if ! diff -u "$work/linux" "$work/windows" >"$work/diff"; then
  echo "check-exports: the DLL's exports differ from the Linux library's (- Linux only, + Windows only):"
  sed -n '3,$p' "$work/diff" | grep '^[-+]'
  exit 1
fi
echo "check-exports: both builds export the same $(wc -l <"$work/linux") symbols"
