#!/usr/bin/env bash
# The Windows DLL exports what the Linux shared library exports, and each public static function
# of the header also under its Visual C++ name; both import libraries carry every name:
#   scripts/check-exports.sh <linux build folder> <windows build folder>
set -euo pipefail
linux=${1:?usage: check-exports.sh <linux build> <windows build>}
windows=${2:?usage: check-exports.sh <linux build> <windows build>}
root=$(cd "$(dirname "$0")/.." && pwd)
so=$(find "$linux" -maxdepth 1 -name 'libzvmdapi.so.[0-9]*' -type f | head -n 1)
dll="$windows/zvmdapi.dll"
[ -n "$so" ] && [ -f "$dll" ] || { echo "check-exports: libzvmdapi.so.* in $linux and zvmdapi.dll in $windows needed" >&2; exit 1; }
for lib in libzvmdapi.dll.a zvmdapi.lib; do
  [ -f "$windows/$lib" ] || { echo "check-exports: no import library $windows/$lib" >&2; exit 1; }
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
nm -D --defined-only "$so" | awk '{print $NF}' | sort >"$work/linux"
# The names of the DLL's export table ("[ n] name" lines after the name pointer table's title).
x86_64-w64-mingw32-objdump -p "$dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {on=0} on && $1 == "[" {print $NF; next} on {print $NF}' |
  sort >"$work/windows"
fail=0
# Visual C++ names begin with '?'; the others are the Linux library's.
grep -v '^?' "$work/windows" >"$work/windows.gnu" || true
if ! diff -u "$work/linux" "$work/windows.gnu" >"$work/diff"; then
  echo "check-exports: the DLL's exports differ from the Linux library's (- Linux only, + Windows only):"
  sed -n '3,$p' "$work/diff" | grep '^[-+]'
  fail=1
fi
# Every public static function of the header under both names, derived from the header itself.
"$root/scripts/msvc-names.sh" "$root/include/zvmdapi/mdapi.h" >"$work/pairs"
for lib in libzvmdapi.dll.a zvmdapi.lib; do
  llvm-nm "$windows/$lib" 2>/dev/null | awk '$NF ~ /^__imp_/ {print substr($NF, 7)}' | sort -u >"$work/$lib.names"
done
while read -r gnu msvc; do
  for name in "$gnu" "$msvc"; do
    grep -qxF -- "$name" "$work/windows" || { echo "check-exports: the DLL does not export $name"; fail=1; }
    for lib in libzvmdapi.dll.a zvmdapi.lib; do
      grep -qxF -- "$name" "$work/$lib.names" || { echo "check-exports: $lib lacks $name"; fail=1; }
    done
  done
done <"$work/pairs"
extra=$(grep '^?' "$work/windows" | grep -vxF -f <(awk '{print $2}' "$work/pairs") || true)
[ -z "$extra" ] || { echo "check-exports: Visual C++ names that no public static function has: $extra"; fail=1; }
[ $fail = 0 ] || exit 1
echo "check-exports: both builds export the same $(wc -l <"$work/linux") symbols; $(wc -l <"$work/pairs") static functions also under their Visual C++ names"
