#!/usr/bin/env bash
# The module-definition files of the Windows build, from cmake/zvmdapi.def and the public header:
#   scripts/windows-def.sh <source def> <header> <DLL def> <import def> [clang] [llvm-nm]
# <DLL def> (for GNU ld): the source's exports, and each public static function once more under
# its Visual C++ name as an alias of the same function. <import def> (for llvm-dlltool's import
# library in Visual C++'s format): every name that <DLL def> exports, each as itself.
set -euo pipefail
src=${1:?usage: windows-def.sh <source def> <header> <DLL def> <import def> [clang] [llvm-nm]}
header=${2:?}
out=${3:?}
imp=${4:?}
names=$("$(dirname "$0")/msvc-names.sh" "$header" "${5:-clang}" "${6:-llvm-nm}")
{
  cat "$src"
  echo "; The same functions under their Visual C++ names (scripts/msvc-names.sh derives them)."
  printf '%s\n' "$names" | awk '{printf "    \"%s\" = %s\n", $2, $1}'
} >"$out.tmp"
{
  grep -v '^[[:space:]]*;' "$src"
  printf '%s\n' "$names" | awk '{printf "    \"%s\"\n", $2}'
} >"$imp.tmp"
mv "$out.tmp" "$out"
mv "$imp.tmp" "$imp"
