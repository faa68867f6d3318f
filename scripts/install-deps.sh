#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
#   scripts/install-deps.sh        what `make test` needs
#   scripts/install-deps.sh fuzz   also clang-14 and its sanitizer/libFuzzer runtimes (`make fuzz`)
#   scripts/install-deps.sh clang  also clang-14 (the thread-safety analysis, `make thread-safety`)
pkgs=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblzo2-dev libcli11-dev)
if [ "${1:-}" = "fuzz" ]; then
  pkgs+=(clang-14 libclang-rt-14-dev)
elif [ "${1:-}" = "clang" ]; then
  pkgs+=(clang-14)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
