#!/bin/sh
# Times the log extraction against grep with the same context on a generated
# macOS-style system.log, and checks that memory stays bounded when every
# line matches and when one line is huge.
#
#   cmake --preset release -DKELVARIN_BUILD_APP=OFF && cmake --build --preset release
#   bench/log_extraction.sh            (SIZE_MB=1024 RUNS=3 by default)
set -eu

BUILD=${BUILD:-build/release}
DRIVER=$BUILD/bin/kelvarin_log_extraction_bench
SIZE_MB=${SIZE_MB:-1024}
DENSE_MB=${DENSE_MB:-256}
MIXED_MB=${MIXED_MB:-512}
LONG_MB=${LONG_MB:-100}
RUNS=${RUNS:-3}
[ -x "$DRIVER" ] || { echo "build $DRIVER first (release preset)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kelvarin-logbench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Prints "<median seconds> <max peak RSS KiB>" of RUNS runs of a command.
timed() {
    : > "$WORK/times"
    i=0
    while [ $i -lt "$RUNS" ]; do
        /usr/bin/time -f "%e %M" -o "$WORK/one" "$@" > /dev/null
        cat "$WORK/one" >> "$WORK/times"
        i=$((i + 1))
    done
    t=$(cut -d' ' -f1 "$WORK/times" | median)
    m=$(cut -d' ' -f2 "$WORK/times" | sort -n | tail -1)
    echo "$t $m"
}

compare() {
    name=$1 log=$2
    cat "$log" > /dev/null  # warm the page cache for both sides
    ours=$(timed "$DRIVER" extract "$log" "$WORK/extract.log" "$WORK/keywords")
    grep_utf8=$(timed sh -c 'grep -F -i -B49 -A50 -f "$1" "$2" > "$3"; [ $? -le 1 ]' sh "$WORK/keywords" "$log" "$WORK/grep.out")
    grep_c=$(timed sh -c 'LC_ALL=C grep -F -i -B49 -A50 -f "$1" "$2" > "$3"; [ $? -le 1 ]' sh "$WORK/keywords" "$log" "$WORK/grep.out")
    set -- $ours; t_ours=$1 rss=$2
    set -- $grep_utf8; t_grep=$1
    set -- $grep_c; t_grep_c=$1
    echo "$name: ours ${t_ours}s (peak RSS ${rss} KiB), grep ${t_grep}s (LC_ALL=C grep ${t_grep_c}s)," \
         "ratio ours/grep $(awk -v a="$t_ours" -v b="$t_grep" 'BEGIN {printf "%.2f", a / b}')" \
         "(vs C-locale grep $(awk -v a="$t_ours" -v b="$t_grep_c" 'BEGIN {printf "%.2f", a / b}'))," \
         "extract $(wc -c < "$WORK/extract.log") bytes"
}

"$DRIVER" keywords > "$WORK/keywords"
echo "keywords: $(tr '\n' ',' < "$WORK/keywords")  locale: ${LC_ALL:-${LANG:-C}}  runs: $RUNS (median)"

"$DRIVER" generate "$WORK/system.log" $((SIZE_MB << 20)) 42 1000
compare "${SIZE_MB} MiB, ~1 line in 1000 matches" "$WORK/system.log"
rm -f "$WORK/system.log"

# Lines with accented or CJK folder names (3%), one line in 500 matching.
"$DRIVER" generate "$WORK/mixed.log" $((MIXED_MB << 20)) 11 500 33
compare "${MIXED_MB} MiB, 3% non-ASCII lines, ~1 line in 500 matches" "$WORK/mixed.log"
rm -f "$WORK/mixed.log"

"$DRIVER" generate "$WORK/dense.log" $((DENSE_MB << 20)) 7 1
compare "${DENSE_MB} MiB, every line matches" "$WORK/dense.log"
set -- $ours
[ "$2" -lt 65536 ] || echo "FAIL: peak RSS $2 KiB with every line matching (bound 64 MiB)"
rm -f "$WORK/dense.log"

"$DRIVER" longline "$WORK/long.log" $((LONG_MB << 20))
set -- $("$DRIVER" extract "$WORK/long.log" "$WORK/extract.log" "$WORK/keywords")
if cmp -s "$WORK/long.log" "$WORK/extract.log"; then same=yes; else same=NO; fi
echo "one ${LONG_MB} MiB line: ${1}s, peak RSS ${2} KiB, extract equals the log: $same"
