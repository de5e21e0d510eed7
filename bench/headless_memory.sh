#!/usr/bin/env bash
# Private dirty memory of a headless run: the demo Mac (tests/fakemac) is
# collected by the release build, and the program's Private_Dirty (from
# /proc/PID/smaps_rollup) is sampled every tenth of a second. Prints the
# first sample, the median and the peak, in KiB. Root only (the demo Mac runs
# in a mount namespace). Each system report type takes 1 s, so that most
# samples show the run waiting on a tool.
#   cmake --preset release && cmake --build --preset release \
#     --target VandrellProfiler kelvarin kelvarin-userside kelvarin-demo-mac
#   bench/headless_memory.sh [BUILD_DIR]      (build/release by default)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
DEMO=${DEMO:-$BUILD/bin/kelvarin-demo-mac}
[ -x "$BUILD/bin/VandrellProfiler" ] && [ -x "$DEMO" ] || { echo "build the release preset first" >&2; exit 1; }
MAC=$("$DEMO")
SAMPLES=$(mktemp)
trap 'rm -rf "$MAC" "$SAMPLES"' EXIT
# The system report takes its time, as on a Mac: enough samples of a run
# that waits on a tool.
printf '#!/bin/sh\nsleep 1\necho "fake system_profiler $*"\n' >"$MAC/usr/sbin/system_profiler"
"$ROOT/tests/fakemac/fakemac-run" --user demo --project "$BUILD" "$MAC" -- \
  /kelvarin/bin/VandrellProfiler --headless --quiet >/dev/null &
runner=$!
# Only this run's program: others may be collecting on the same machine.
ours() {
  local p=$1
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$runner" ] && return 0
    p=$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null)
  done
  return 1
}
while kill -0 "$runner" 2>/dev/null; do
  for pid in $(pgrep -f '^/kelvarin/bin/VandrellProfiler --headless' || true); do
    ours "$pid" || continue
    awk '/^Private_Dirty:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || true
  done >>"$SAMPLES"
  sleep 0.1
done
wait "$runner"
[ -s "$SAMPLES" ] || { echo "no sample taken" >&2; exit 1; }
sort -n "$SAMPLES" | awk -v first="$(head -1 "$SAMPLES")" \
  '{ v[NR] = $1 } END { printf "samples %d  first %d KiB  median %d KiB  peak %d KiB\n", NR, first, v[int((NR + 1) / 2)], v[NR] }'
