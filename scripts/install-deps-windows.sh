#!/usr/bin/env bash
# Installs what the Windows cross build needs, when any of it is missing:
#   scripts/install-deps-windows.sh <cache folder>     (`make windows` passes build-windows/deps)
# - Debian packages: the mingw-w64 compilers (posix thread model), wine64, GoogleTest's sources,
#   the CLI11 headers, the tools that unpack a Debian source package, zlib built for mingw-w64
#   (the TCP ratio benchmark's bare loop), clang, lld and llvm (the Visual C++ names of the
#   exports, the import library in that ABI's format, and the test program built in that ABI),
#   and the locale sources (the tests under code page 936 make a zh_CN.UTF-8 locale for wine).
# - Cross-built once into the cache folder: liblzo2 from Debian's source package lzo2 (a deb-src
#   entry for the archive and suite the machine's apt sources already use is added when none is
#   there), GoogleTest from /usr/src/googletest, and a copy of the CLI11 headers.
# Nothing is fetched from anywhere but the machine's own Debian archive.
set -euo pipefail
cache=${1:?usage: install-deps-windows.sh <cache folder>}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
triple=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

pkgs=(cmake make g++-mingw-w64-x86-64-posix wine64 googletest libcli11-dev dpkg-dev libz-mingw-w64-dev clang lld llvm locales)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A deb-src entry matching the first deb entry of the machine's sources (deb822 or one-line form).
add_deb_src() {
  local list=/etc/apt/sources.list.d/zv-deb-src.sources
  if grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
       /etc/apt/sources.list.d/*.list; then
    return 0
  fi
  local uri="" suite="" comps="" keyring=""
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # The first stanza whose Types include deb.
    read -r uri suite comps keyring < <(awk '
      /^[[:space:]]*$/ { if (deb && uri != "") exit; deb=0; uri=""; next }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb=1 }
      /^URIs:/ { uri=$2 } /^Suites:/ { suite=$2 } /^Components:/ { comps=$2 } /^Signed-By:/ { key=$2 }
      END { if (deb && uri != "") print uri, suite, comps, (key == "" ? "-" : key) }' "$f") || true
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    read -r uri suite comps < <(awk '$1 == "deb" && $2 !~ /^\[/ { print $2, $3, $4; exit }' /etc/apt/sources.list) || true
    keyring="-"
  fi
  [ -n "$uri" ] || { echo "no Debian archive found in the apt sources" >&2; exit 1; }
  echo "adding deb-src for $uri $suite"
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: $comps"
    [ "$keyring" = "-" ] || echo "Signed-By: $keyring"
  } | $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq
}

if [ ! -f "$cache/lib/liblzo2.a" ]; then
  add_deb_src
  src="$cache/src"
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get source -qq lzo2 >/dev/null 2>&1 || apt-get source lzo2)
  dir=$(find "$src" -maxdepth 1 -type d -name 'lzo2-*' | head -n 1)
  [ -n "$dir" ] || { echo "apt-get source lzo2 gave no source folder" >&2; exit 1; }
  echo "building liblzo2 for $triple"
  (cd "$dir" && ./configure -q --host=$triple --disable-shared --prefix="$cache" CC=$triple-gcc-posix \
      >/dev/null && make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
  rm -rf "$src"
fi

if [ ! -f "$cache/lib/libgtest.a" ]; then
  echo "building GoogleTest for $triple"
  cmake -S /usr/src/googletest -B "$cache/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON \
      >/dev/null
  cmake --build "$cache/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$cache/gtest-build" >/dev/null
  rm -rf "$cache/gtest-build"
fi

if [ ! -f "$cache/include/CLI/CLI.hpp" ]; then
  mkdir -p "$cache/include"
  cp -r /usr/include/CLI "$cache/include/"
fi
