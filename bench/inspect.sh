#!/bin/sh
# Times vandrell-inspect on a 500 MB archive against `unzip -t` on the same
# archive (both read every entry whole: unzip inflates and checks each
# CRC, the inspector inflates, checks each CRC and SHA-256 against run.json),
# in back-to-back pairs, and reports the medians, their ratio, the median of
# the pairs' ratios and the inspector's peak memory.
#
#   cmake --preset release && cmake --build --preset release --target vandrell-inspect
#   bench/inspect.sh          (TEXT_MB=700 BINARY_MB=400 RUNS=5 by default)
set -eu

BUILD=${BUILD:-build/release}
INSPECT=$BUILD/bin/vandrell-inspect
TEXT_MB=${TEXT_MB:-700}
BINARY_MB=${BINARY_MB:-400}
RUNS=${RUNS:-5}
[ -x "$INSPECT" ] || { echo "build $INSPECT first (release preset)" >&2; exit 1; }
INSPECT=$(cd "$(dirname "$INSPECT")" && pwd)/$(basename "$INSPECT")

WORK=$(mktemp -d /tmp/kelvarin-inspectbench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM
RUN="$WORK/0F8E2C1A-4B7D-4E55-9C3B-2A6D1E0F9B21"
mkdir -p "$RUN/apps/applogs/system" "$RUN/apps/_korvonix" "$RUN/system"

# A run's folder shaped like a big real one: log text that compresses
# (a multi-hour system log extract, product logs) and data that does not
# (databases, caches), plus many small reports.
python3 - "$RUN" "$TEXT_MB" "$BINARY_MB" <<'PY'
import os, random, sys
run, text_mb, binary_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(1)
words = ("scan update engine daemon request network error timeout quarantine signature "
         "kext cache file path user process thread policy").split()
def text_file(path, mb):
    with open(path, "w") as f:
        n = 0
        while n < mb << 20:
            line = "2026-12-16 %02d:%02d:%02d.%06d korvod[%d]: %s\n" % (
                rnd.randrange(24), rnd.randrange(60), rnd.randrange(60), rnd.randrange(10**6),
                rnd.randrange(100, 999), " ".join(rnd.choice(words) for _ in range(12)))
            f.write(line)
            n += len(line)
text_file(os.path.join(run, "apps/oslog.log"), text_mb * 3 // 4)
for i in range(8):
    text_file(os.path.join(run, "apps/applogs/system/korvo%d.log" % i), text_mb // 32)
for i in range(8):
    with open(os.path.join(run, "apps/_korvonix/cache%d.db" % i), "wb") as f:
        f.write(os.urandom((binary_mb << 20) // 8))
for i in range(2000):
    with open(os.path.join(run, "system/report%04d.txt" % i), "w") as f:
        f.write("report %d\n" % i * 20)
PY
# run.json as the collector writes it: every item with its SHA-256.
python3 - "$RUN" <<'PY'
import hashlib, json, os, sys
run = sys.argv[1]
files = []
for root, dirs, names in os.walk(run):
    dirs.sort()
    for d in dirs:
        p = os.path.join(root, d)
        files.append({"path": os.path.relpath(p, run), "type": "directory", "size": 4096, "mode": "0755"})
    for n in sorted(names):
        p = os.path.join(root, n)
        h = hashlib.sha256()
        with open(p, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        files.append({"path": os.path.relpath(p, run), "type": "file", "size": os.path.getsize(p),
                      "mode": "0644", "sha256": h.hexdigest()})
record = {"schema": 1, "program": {"version": "1.0.0"}, "framework": {"name": "Kelvarin", "version": "1.0.0"},
          "edition": {"partnerPrefix": "vl", "companyName": "Vandrell"}, "os": {"version": "14.2.1"},
          "collectedUser": {"name": "demo", "home": "/Users/demo"}, "effectiveUser": {"uid": 501, "name": "demo"},
          "commandTimeoutSeconds": 600, "started": "2026-12-16T18:16:49.730Z", "ended": "2026-12-16T18:26:49.730Z",
          "durationMs": 600000, "steps": [], "files": files}
with open(os.path.join(run, "run.json"), "w") as f:
    json.dump(record, f)
PY
(cd "$WORK" && zip -q -r -y archive.zip "$(basename "$RUN")")
rm -rf "$RUN"
ARCHIVE=$WORK/archive.zip
echo "archive: $(du -m "$ARCHIVE" | cut -f1) MB, $(unzip -Z1 "$ARCHIVE" | wc -l) entries" >&2

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Warm the page cache so both read from memory.
unzip -tq "$ARCHIVE" >/dev/null
"$INSPECT" --quiet "$ARCHIVE" || { echo "inspection did not find the archive intact" >&2; exit 1; }
: > "$WORK/unzip"; : > "$WORK/inspect"; : > "$WORK/ratios"
i=0
while [ $i -lt "$RUNS" ]; do
    t0=$(now); unzip -tq "$ARCHIVE" >/dev/null; t1=$(now)
    "$INSPECT" --quiet "$ARCHIVE"; t2=$(now)
    u=$(echo "$t1 - $t0" | bc -l); v=$(echo "$t2 - $t1" | bc -l)
    echo "$u" >> "$WORK/unzip"; echo "$v" >> "$WORK/inspect"
    echo "$v / $u" | bc -l >> "$WORK/ratios"
    printf 'pair %d: unzip -t %.2f s, vandrell-inspect %.2f s\n' $((i + 1)) "$u" "$v" >&2
    i=$((i + 1))
done
mu=$(median < "$WORK/unzip"); mi=$(median < "$WORK/inspect"); mr=$(median < "$WORK/ratios")
peak=$(/usr/bin/time -f %M "$INSPECT" --quiet "$ARCHIVE" 2>&1 >/dev/null | tail -1)
printf 'unzip -t median %.2f s; vandrell-inspect median %.2f s; ratio of medians %.2f; median of pair ratios %.2f (goal: at most 2)\n' \
    "$mu" "$mi" "$(echo "$mi / $mu" | bc -l)" "$mr"
echo "vandrell-inspect peak memory: $peak KiB"
