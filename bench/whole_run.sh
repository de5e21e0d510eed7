#!/bin/sh
# Builds the application and the whole-run driver in release mode and runs,
# in the fake Mac (root only): the bundle walks against bare spawns, then a
# whole headless run at 10,000 and 100,000 files. Arguments go to the driver:
#   bench/whole_run.sh --files 2000,20000 --bundles 200     (a quick run)
#   bench/whole_run.sh --only whole
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build/bench-whole"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELVARIN_BUILD_BENCH=ON -DKELVARIN_BUILD_APP=ON -DKELVARIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target VandrellProfiler kelvarin_whole_run_bench
exec "$build/bin/kelvarin_whole_run_bench" "$@"
