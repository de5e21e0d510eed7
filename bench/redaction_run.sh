#!/bin/sh
# The CPU time --redact adds to a whole run: the harness collects a fake Mac
# (root only) with a large log holding personal values, alternately without
# and with --redact. Arguments go to the driver:
#   bench/redaction_run.sh --mib 64 --runs 3
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build/bench-redaction-run"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELVARIN_BUILD_BENCH=ON -DKELVARIN_BUILD_APP=OFF -DKELVARIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target kelvarin-harness kelvarin kelvarin-userside kelvarin_redaction_run_bench
exec "$build/bin/kelvarin_redaction_run_bench" "$@"
