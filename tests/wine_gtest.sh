#!/usr/bin/env bash
# Runs a GoogleTest program of the Windows build under wine for ctest:
#   wine_gtest.sh <wine64> <program.exe> [arguments]
# It passes only when the program exits 0 after printing its closing summary. A program whose
# wine server went away ends with 0 as well, before its first test or in the middle of them:
# without the summary that is a failure, not a pass.
set -uo pipefail
wine=${1:?usage: wine_gtest.sh <wine64> <program.exe> [arguments]}
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$wine" "$@" </dev/null 2>&1 | tee "$out"
code=${PIPESTATUS[0]}
[ "$code" -eq 0 ] || exit "$code"
if ! tr -d '\r' <"$out" | grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.$'; then
  echo "exit code 0 without the closing summary: the program did not run to its end"
  exit 1
fi
