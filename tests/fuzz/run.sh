#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzz target for the given time.
#   tests/fuzz/run.sh [seconds-per-target] [target...]
# Targets: plist manifest macho log_extract panic redaction (default: all).
# Each run starts from a copy of its seeds in a scratch folder, so the seeds
# in the tree stay as committed. FUZZ_JOBS (default 2) runs that many at once;
# FUZZ_OUT names the folder for logs, corpora and crash inputs.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
SECONDS_PER_TARGET=${1:-600}
[ $# -gt 0 ] && shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(plist manifest macho log_extract panic redaction)
JOBS=${FUZZ_JOBS:-2}
OUT=${FUZZ_OUT:-$ROOT/build/fuzz/runs/$(date +%Y%m%d-%H%M%S)}

cmake --preset fuzz >&2
cmake --build --preset fuzz -j "$JOBS" >&2

run_one() {
  local t=$1 dir=$OUT/$1
  mkdir -p "$dir/corpus"
  cp -r "$ROOT/tests/fuzz/corpus/$t/." "$dir/corpus/"
  local start=$(date +%s) rc=0
  "$ROOT/build/fuzz/bin/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
  echo "$t rc=$rc seconds=$(( $(date +%s) - start )) $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" || true)" \
    | tee "$dir/result"
  return "$rc"
}

mkdir -p "$OUT"
echo "fuzzing ${TARGETS[*]} for ${SECONDS_PER_TARGET}s each, $JOBS at a time; output in $OUT" >&2
failed=0 running=0
for t in "${TARGETS[@]}"; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
cat "$OUT"/*/result
ls "$OUT"/*/crash-* "$OUT"/*/timeout-* "$OUT"/*/leak-* "$OUT"/*/oom-* 2>/dev/null && failed=1
exit "$failed"
