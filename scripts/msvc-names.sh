#!/usr/bin/env bash
# The two exported names of every public static function of the public header, one line each:
#   scripts/msvc-names.sh <header> [clang] [llvm-nm]   ->   "<GNU name> <Visual C++ name>"
# Nothing is typed here: clang lists the header's static member functions (its syntax tree in the
# Visual C++ ABI), and for each one a small object that takes its address is compiled once for
# each ABI; the name the object imports is the function's name in that ABI.
set -euo pipefail
header=$(cd "$(dirname "${1:?usage: msvc-names.sh <header> [clang] [llvm-nm]}")" && pwd)/$(basename "$1")
clang=${2:-clang}
nm=${3:-llvm-nm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-x c++ -std=c++17 -ffreestanding -fno-color-diagnostics -Wno-pragma-once-outside-header)
msvc=(--target=x86_64-pc-windows-msvc -fms-compatibility)
gnu=(--target=x86_64-w64-mingw32)

# Public static member functions, qualified: the tree's depth is the column of a line's first
# letter; a record's members sit one level below it, its access specifiers among them.
"$clang" "${flags[@]}" "${msvc[@]}" -fsyntax-only -Xclang -ast-dump "$header" |
  awk '
    { match($0, /[A-Za-z]/); d = (RSTART - 1) / 2; kind = $0; sub(/^[^A-Za-z]*/, "", kind); split(kind, f, " ")
      for (k in scope) if (k + 0 >= d) delete scope[k] }
    f[1] == "NamespaceDecl" { scope[d] = $NF; rec[d] = 0; next }
    f[1] == "CXXRecordDecl" && $NF == "definition" { scope[d] = $(NF - 1); rec[d] = 1
      access[d] = ($(NF - 2) == "class") ? "private" : "public"; next }
    f[1] == "AccessSpecDecl" && rec[d - 1] { access[d - 1] = $NF; next }
    f[1] == "CXXMethodDecl" && $NF == "static" && rec[d - 1] && access[d - 1] == "public" {
      name = ""; for (k = 0; k < d; k++) if (k in scope) name = name "::" scope[k]
      for (i = 2; i <= NF; i++) if ($i ~ /^col:/ || $i ~ /^line:/) m = $(i + 1)
      print substr(name, 3) "::" m }' >"$work/functions"
[ -s "$work/functions" ] || { echo "msvc-names: no public static function found in $header" >&2; exit 1; }

n=0
while read -r fn; do
  n=$((n + 1))
  printf '#include "%s"\nconst void* zv_probe() { return reinterpret_cast<const void*>(&%s); }\n' "$header" "$fn" \
    >"$work/p$n.cpp"
  names=()
  for abi in gnu msvc; do
    if [ $abi = gnu ]; then target=("${gnu[@]}"); else target=("${msvc[@]}"); fi
    "$clang" "${flags[@]}" "${target[@]}" -c "$work/p$n.cpp" -o "$work/p$n.$abi.o"
    imp=$("$nm" -u "$work/p$n.$abi.o" | awk '$NF ~ /^__imp_/ {print substr($NF, 7)}')
    [ "$(printf '%s\n' "$imp" | grep -c .)" = 1 ] || { echo "msvc-names: $fn gave no single import in the $abi ABI" >&2; exit 1; }
    names+=("$imp")
  done
  echo "${names[0]} ${names[1]}"
done <"$work/functions"
