#!/bin/sh
# Sends a large archive with `VandrellProfiler --send` (the tus upload:
# SHA-256 of the file, creation, PATCH requests from 8 MiB growing to 64 MiB) to the test tus
# server on the loopback interface over HTTPS, against `curl` sending the
# same file to the same server in one PATCH (its upload created beforehand,
# not timed). Reports wall times, the ratio and our peak memory, and checks
# that the server holds the file byte for byte.
#
#   cmake --preset release && cmake --build --preset release --target VandrellProfiler
#   bench/upload.sh                    (SIZE_MB=1024 RUNS=3 by default;
#                                       VERBOSE=1 lists each pair)
# Needs the test server's modules (scripts/setup.sh installs them), node,
# openssl and curl.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
APP=$BUILD/bin/VandrellProfiler
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-3}
SERVER=$ROOT/tests/upload/tus-server/server.mjs
[ -x "$APP" ] || { echo "build $APP first (release preset)" >&2; exit 1; }
[ -d "$ROOT/tests/upload/tus-server/node_modules/@tus/server" ] ||
    { echo "install the test server first (scripts/setup.sh: ensure_test_node_modules)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kelvarin-uploadbench.XXXXXX)
SERVER_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1
head -c $((SIZE_MB << 20)) /dev/urandom > "$WORK/archive.zip"
CODE=bench-code
node "$SERVER" --port 0 --cert "$WORK/cert.pem" --key "$WORK/key.pem" --dir "$WORK/files" \
    --code "$CODE" --ready "$WORK/port" > "$WORK/server.out" 2>&1 &
SERVER_PID=$!
i=0
while [ ! -s "$WORK/port" ]; do
    sleep 0.1; i=$((i + 1)); [ $i -lt 600 ] || { echo "server did not start" >&2; exit 1; }
done
URL=https://127.0.0.1:$(cat "$WORK/port")/files

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
sum=$(sha256sum "$WORK/archive.zip" | cut -d' ' -f1)
same=yes
: > "$WORK/ours"; : > "$WORK/curl"
i=0
while [ $i -lt "$RUNS" ]; do
    # The last copy's write-back must not land on the next timed send.
    rm -rf "$WORK/files"/*; sync
    VANDRELL_UPLOAD_CODE=$CODE /usr/bin/time -f "%e %M" -o "$WORK/one" \
        "$APP" --send "$WORK/archive.zip" --upload "$URL" --upload-ca "$WORK/cert.pem" \
        > /dev/null 2> "$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
    cat "$WORK/one" >> "$WORK/ours"
    id=$(sed -n 's/^Sent to support: \([^,]*\),.*/\1/p' "$WORK/err")
    [ "$(sha256sum "$WORK/files/$id" | cut -d' ' -f1)" = "$sum" ] || same=NO
    rm -f "$WORK/archive.zip.upload" "$WORK/.archive.zip.upload"

    rm -rf "$WORK/files"/*; sync
    loc=$(curl -s -i --cacert "$WORK/cert.pem" -X POST -H "Tus-Resumable: 1.0.0" \
        -H "Authorization: Bearer $CODE" -H "Upload-Length: $((SIZE_MB << 20))" "$URL" |
        tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
    /usr/bin/time -f "%e %M" -o "$WORK/one" curl -s -o /dev/null --cacert "$WORK/cert.pem" \
        -X PATCH -H "Tus-Resumable: 1.0.0" -H "Authorization: Bearer $CODE" \
        -H "Upload-Offset: 0" -H "Content-Type: application/offset+octet-stream" \
        -T "$WORK/archive.zip" "https://127.0.0.1:$(cat "$WORK/port")$loc"
    cat "$WORK/one" >> "$WORK/curl"
    i=$((i + 1))
done
t_ours=$(cut -d' ' -f1 "$WORK/ours" | median)
t_curl=$(cut -d' ' -f1 "$WORK/curl" | median)
rss=$(cut -d' ' -f2 "$WORK/ours" | sort -n | tail -1)
# The test server's own speed drifts from run to run by more than the
# difference measured; each pair ran back to back, so the median of the
# pairs' ratios is the steadier figure. Both are given.
paired=$(paste -d' ' "$WORK/ours" "$WORK/curl" | awk '{printf "%.4f\n", $1 / $3}' | median)
[ -z "${VERBOSE:-}" ] || paste "$WORK/ours" "$WORK/curl" >&2
echo "${SIZE_MB} MiB over loopback HTTPS: ours ${t_ours}s, curl one PATCH ${t_curl}s," \
     "ratio $(echo "$t_ours $t_curl" | awk '{printf "%.2f", $1 / $2}')" \
     "(median of the pairs' ratios $(echo "$paired" | awk '{printf "%.2f", $1}'))," \
     "our peak RSS $((rss / 1024)) MiB, server copy equal: $same" \
     "(median of $RUNS; load $(cut -d' ' -f1-3 /proc/loadavg))"
