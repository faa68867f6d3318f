#!/usr/bin/env bash
# Builds the consumer program with nothing but pkg-config: build.sh <prefix> <output>
set -euo pipefail
prefix=$1 out=$2
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig:${PKG_CONFIG_PATH:-}"
g++ -std=c++17 -Wall -Wextra "$(dirname "$0")/../consumer_main.cpp" -o "$out" \
    $(pkg-config --cflags --libs zvmdapi) -Wl,-rpath,"$(pkg-config --variable=libdir zvmdapi)"
