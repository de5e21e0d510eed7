#!/bin/sh
# The copy from a user's side of a root run (helper + streamed receiver)
# against cp of the same file: wall time, throughput and peak RSS of the
# receiving process. Root only (the helper drops to USER).
#
#   cmake --preset release && cmake --build --preset release
#   bench/userside_copy.sh        (SIZE_MB=2048 RUNS=3 USER_NAME=nobody)
set -eu

BUILD=${BUILD:-build/release}
DRIVER=$BUILD/bin/kelvarin_userside_copy_bench
HELPER=$BUILD/libexec/kelvarin/kelvarin-userside
SIZE_MB=${SIZE_MB:-2048}
RUNS=${RUNS:-3}
USER_NAME=${USER_NAME:-nobody}
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
[ -x "$DRIVER" ] || { echo "build $DRIVER first (release preset)" >&2; exit 1; }

WORK=$(mktemp -d /var/tmp/kelvarin-usercopy.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM
chmod 0755 "$WORK"
mkdir "$WORK/src"
# Real data, not a sparse file: both sides read every block.
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/src/data"
chown -R "$USER_NAME" "$WORK/src"
cat "$WORK/src/data" > /dev/null  # both start with a warm cache

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
timed() {
    : > "$WORK/times"; : > "$WORK/rss"
    i=0
    while [ $i -lt "$RUNS" ]; do
        rm -rf "$WORK/out"
        /usr/bin/time -f "%e %M" -o "$WORK/one" "$@" > /dev/null
        awk '{print $1}' "$WORK/one" >> "$WORK/times"
        awk '{print $2}' "$WORK/one" >> "$WORK/rss"
        i=$((i + 1))
    done
    t=$(median < "$WORK/times"); r=$(sort -n "$WORK/rss" | tail -1)
    echo "$t $r"
}

set -- $(timed "$DRIVER" "$HELPER" "$USER_NAME" "$WORK/src/data" "$WORK/out")
ours_s=$1 ours_rss=$2
set -- $(timed cp "$WORK/src/data" "$WORK/out")
cp_s=$1 cp_rss=$2
echo "file: $SIZE_MB MiB, median of $RUNS runs"
awk -v s="$ours_s" -v r="$ours_rss" -v m="$SIZE_MB" 'BEGIN {printf "user-side copy: %.2f s, %.0f MiB/s, peak RSS %.1f MiB\n", s, m / s, r / 1024}'
awk -v s="$cp_s" -v r="$cp_rss" -v m="$SIZE_MB" 'BEGIN {printf "cp:             %.2f s, %.0f MiB/s, peak RSS %.1f MiB\n", s, m / s, r / 1024}'
