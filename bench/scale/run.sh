#!/bin/sh
# Builds the scale benchmark in release mode, generates the tree (once per
# size and seed) and prints the figures. Arguments go to the driver, e.g.
#   bench/scale/run.sh --files 10000 --mib 128     (a quick run)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELVARIN_BUILD_BENCH=ON -DKELVARIN_BUILD_APP=OFF -DKELVARIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kelvarin_scale_bench
exec "$build/bin/kelvarin_scale_bench" "$@"
