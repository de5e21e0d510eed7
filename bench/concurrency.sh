#!/bin/sh
# Builds the application and the latency benchmark in release mode and runs
# it in the fake Mac (root only): one headless run with --jobs 1, one with
# the default, with a real Mac's tool latencies. Arguments go to the driver:
#   bench/concurrency.sh                 (full latencies: about 5 minutes)
#   bench/concurrency.sh --scale 0.1     (a quick look)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build/bench-whole"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELVARIN_BUILD_BENCH=ON -DKELVARIN_BUILD_APP=ON -DKELVARIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target VandrellProfiler kelvarin_concurrency_bench
exec "$build/bin/kelvarin_concurrency_bench" "$@"
