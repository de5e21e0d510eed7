#!/bin/sh
# Times a command whose output streams through the runner into a report
# (Utils::dump: header, UTF-8 repair, atomic rename) against the shell's
# `tool > file` and `tool | cat > file` with the same tool, and checks that
# our peak memory stays flat and that the report equals the reference repair
# byte for byte. `tool > file` lets the tool write straight into the page
# cache; a collector must read a child's output through a pipe, so
# `tool | cat > file` (one pipe crossing, no checking) is the fair baseline.
#
#   cmake --preset release && cmake --build --preset release
#   bench/report_stream.sh             (SIZE_MB=4096 RUNS=3 by default)
set -eu

BUILD=${BUILD:-build/release}
DRIVER=$BUILD/bin/kelvarin_report_stream_bench
SIZE_MB=${SIZE_MB:-4096}
RUNS=${RUNS:-3}
[ -x "$DRIVER" ] || { echo "build $DRIVER first (release preset)" >&2; exit 1; }
DRIVER=$(cd "$(dirname "$DRIVER")" && pwd)/$(basename "$DRIVER")

WORK=$(mktemp -d /tmp/kelvarin-streambench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM
BYTES=$((SIZE_MB << 20))

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

: > "$WORK/shell" ; : > "$WORK/piped" ; : > "$WORK/ours"
i=0
while [ $i -lt "$RUNS" ]; do
    rm -f "$WORK/raw" "$WORK/report"
    /usr/bin/time -f "%e %M" -o "$WORK/one" sh -c '"$1" tool "$2" > "$3"' sh "$DRIVER" "$BYTES" "$WORK/raw"
    cat "$WORK/one" >> "$WORK/shell"
    rm -f "$WORK/raw"
    /usr/bin/time -f "%e %M" -o "$WORK/one" sh -c '"$1" tool "$2" | cat > "$3"' sh "$DRIVER" "$BYTES" "$WORK/raw"
    cat "$WORK/one" >> "$WORK/piped"
    rm -f "$WORK/raw"
    /usr/bin/time -f "%e %M" -o "$WORK/one" "$DRIVER" dump "$WORK/report" "$DRIVER" tool "$BYTES"
    cat "$WORK/one" >> "$WORK/ours"
    i=$((i + 1))
done
t_shell=$(cut -d' ' -f1 "$WORK/shell" | median)
t_piped=$(cut -d' ' -f1 "$WORK/piped" | median)
t_ours=$(cut -d' ' -f1 "$WORK/ours" | median)
rss=$(cut -d' ' -f2 "$WORK/ours" | sort -n | tail -1)

if "$DRIVER" reference "$BYTES" "[$DRIVER tool $BYTES]" | cmp -s - "$WORK/report"; then same=yes; else same=NO; fi
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "${SIZE_MB} MiB through the runner into a report: ours ${t_ours}s," \
     "tool | cat > file ${t_piped}s (ratio $(ratio "$t_ours" "$t_piped"))," \
     "tool > file ${t_shell}s (ratio $(ratio "$t_ours" "$t_shell"))," \
     "peak RSS ${rss} KiB (runs: $RUNS, median), report equals the reference repair: $same"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$same" = yes ] || exit 1
[ "$rss" -lt 32768 ] || { echo "FAIL: peak RSS $rss KiB (bound 32 MiB)"; exit 1; }
