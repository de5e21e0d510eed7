#!/bin/sh
# Times the redaction of generated log text (addresses, names, e-mail
# addresses at a realistic density) against sed -E applying the same
# expressions, and reports our peak memory.
#
#   cmake --preset release && cmake --build --preset release
#   bench/redaction.sh            (SIZE_MB=1024 RUNS=3 by default)
set -eu

BUILD=${BUILD:-build/release}
DRIVER=$BUILD/bin/kelvarin_redaction_bench
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-3}
SED_RUNS=${SED_RUNS:-$RUNS}
[ -x "$DRIVER" ] || { echo "build $DRIVER first (release preset)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kelvarin-redactbench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Prints "<median seconds> <max peak RSS KiB> <median CPU seconds>" of N
# runs of a command (CPU = user + system: on a loaded machine the wall time
# also counts the time spent waiting for a core).
timed() {
    n=$1; shift
    : > "$WORK/times"
    i=0
    while [ $i -lt "$n" ]; do
        /usr/bin/time -f "%e %M %U %S" -o "$WORK/one" "$@" > "$WORK/out" 2> /dev/null
        cat "$WORK/one" >> "$WORK/times"
        i=$((i + 1))
    done
    t=$(cut -d' ' -f1 "$WORK/times" | median)
    m=$(cut -d' ' -f2 "$WORK/times" | sort -n | tail -1)
    c=$(awk '{print $3 + $4}' "$WORK/times" | median)
    echo "$t $m $c"
}

"$DRIVER" generate "$WORK/system.log" $((SIZE_MB << 20)) 42
"$DRIVER" sed-script > "$WORK/script.sed"
cat "$WORK/system.log" > /dev/null  # warm the page cache for both sides

set -- $(timed "$RUNS" "$DRIVER" redact "$WORK/system.log"); t_ours=$1 rss=$2 c_ours=$3
"$DRIVER" redact "$WORK/system.log" 2>&1 > /dev/null | sed 's/^/ours: /'
set -- $(timed "$SED_RUNS" sed -E -f "$WORK/script.sed" "$WORK/system.log"); t_sed=$1 c_sed=$3
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

echo "${SIZE_MB} MiB of log text: ours ${t_ours}s wall, ${c_ours}s CPU (peak RSS ${rss} KiB);" \
     "sed -E ${t_sed}s wall, ${c_sed}s CPU; ratio ours/sed $(ratio "$t_ours" "$t_sed") wall," \
     "$(ratio "$c_ours" "$c_sed") CPU (median of $RUNS, sed $SED_RUNS); load $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$rss" -lt 65536 ] || echo "FAIL: peak RSS $rss KiB (bound 64 MiB)"
