#!/bin/sh
# What starting the user-side helper costs a root run: its shared libraries
# (ldd), the wall time of one start (a trivial job: drop to USER, say
# whether / exists, exit) and its peak RSS. Root only (the helper drops to
# USER). In each of ROUNDS rounds every helper given runs BATCH times back
# to back, then once under /usr/bin/time. Printed: medians over the rounds.
#
#   cmake --preset release && cmake --build --preset release --target kelvarin-userside
#   bench/userside_start.sh [HELPER...]   (ROUNDS=9 BATCH=100 USER_NAME=nobody)
set -eu

ROUNDS=${ROUNDS:-9}
BATCH=${BATCH:-100}
USER_NAME=${USER_NAME:-nobody}
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
[ $# -gt 0 ] || set -- build/release/libexec/kelvarin/kelvarin-userside
uid=$(id -u "$USER_NAME")
gid=$(id -g "$USER_NAME")

WORK=$(mktemp -d /var/tmp/kelvarin-userside-start.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# The helpers take turns in each round, so a change of the machine's load
# falls on all of them alike.
n=0
for helper in "$@"; do
    [ -x "$helper" ] || { echo "no helper at $helper" >&2; exit 1; }
    n=$((n + 1))
    : > "$WORK/ms.$n"; : > "$WORK/rss.$n"
    "$helper" "$USER_NAME" "$uid" "$gid" exists / > /dev/null  # a warm page cache
done
r=0
while [ $r -lt "$ROUNDS" ]; do
    n=0
    for helper in "$@"; do
        n=$((n + 1))
        start=$(date +%s%N)
        i=0
        while [ $i -lt "$BATCH" ]; do
            "$helper" "$USER_NAME" "$uid" "$gid" exists / > /dev/null
            i=$((i + 1))
        done
        end=$(date +%s%N)
        echo "$(( (end - start) / BATCH ))" >> "$WORK/ms.$n"
        /usr/bin/time -f "%M" -o "$WORK/one" "$helper" "$USER_NAME" "$uid" "$gid" exists / > /dev/null
        cat "$WORK/one" >> "$WORK/rss.$n"
    done
    r=$((r + 1))
done
n=0
for helper in "$@"; do
    n=$((n + 1))
    libs=$(ldd "$helper" | grep -c '=>')
    ns=$(median < "$WORK/ms.$n")
    kib=$(median < "$WORK/rss.$n")
    awk -v h="$helper" -v l="$libs" -v ns="$ns" -v k="$kib" -v n="$ROUNDS" -v b="$BATCH" \
        'BEGIN {printf "%s\n  shared libraries: %d, start: %.2f ms, peak RSS: %.1f MiB (median of %d rounds of %d)\n", h, l, ns / 1e6, k / 1024, n, b}'
done
