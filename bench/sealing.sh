#!/bin/sh
# Times sealing an archive for support (the ArchiveSealer the archive step
# uses; librnp writes the message) against stock `gpg --encrypt` of the same
# file to the same key, checks that gpg decrypts our file to the original
# byte for byte, and that our peak memory stays flat. The time is a figure
# to know, not a goal: a collection takes minutes.
#
#   cmake --preset release && cmake --build --preset release --target kelvarin_sealing_bench
#   bench/sealing.sh         (SIZE_MB=1024 RUNS=3 KEY=ecc by default; KEY=rsa: RSA 3072;
#                             KEY=elgamal: DSA with an Elgamal 2048 subkey)
set -eu

BUILD=${BUILD:-build/release}
DRIVER=$BUILD/bin/kelvarin_sealing_bench
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-3}
KEY=${KEY:-ecc}
[ -x "$DRIVER" ] || { echo "build $DRIVER first (release preset)" >&2; exit 1; }
DRIVER=$(cd "$(dirname "$DRIVER")" && pwd)/$(basename "$DRIVER")

WORK=$(mktemp -d /tmp/kelvarin-sealbench.XXXXXX)
export GNUPGHOME="$WORK/gnupg"
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT INT TERM
gpg_() { gpg --batch --yes --no-tty --pinentry-mode loopback --passphrase '' "$@"; }

case "$KEY" in
    ecc) gpg_ --quick-gen-key "Support <support@bench.invalid>" future-default default never 2>/dev/null ;;
    rsa) gpg_ --quick-gen-key "Support <support@bench.invalid>" rsa3072 sign never 2>/dev/null
         fpr=$(gpg --with-colons --list-keys support@bench.invalid | awk -F: '/^fpr/ {print $10; exit}')
         gpg_ --quick-add-key "$fpr" rsa3072 encr never 2>/dev/null ;;
    elgamal) gpg_ --quick-gen-key "Support <support@bench.invalid>" dsa2048 sign never 2>/dev/null
         fpr=$(gpg --with-colons --list-keys support@bench.invalid | awk -F: '/^fpr/ {print $10; exit}')
         gpg_ --quick-add-key "$fpr" elg2048 encr never 2>/dev/null ;;
    *) echo "KEY is ecc, rsa or elgamal" >&2; exit 2 ;;
esac
gpg_ --armor --export support@bench.invalid > "$WORK/support.asc" 2>/dev/null

# What a zip of collected data looks like to an encryptor: its magic, then
# bytes that do not compress.
{ printf 'PK\003\004'; head -c $((SIZE_MB << 20)) /dev/urandom; } > "$WORK/archive.zip"

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

: > "$WORK/gpg" ; : > "$WORK/ours"
i=0
while [ $i -lt "$RUNS" ]; do
    rm -f "$WORK/archive.zip.gpg" "$WORK/by-gpg.gpg"
    # gpg leaves a zip uncompressed by itself; said here so it cannot differ.
    /usr/bin/time -f "%e %M %U %S" -o "$WORK/one" gpg --batch --yes --trust-model always \
        --compress-algo none -r support@bench.invalid -o "$WORK/by-gpg.gpg" --encrypt "$WORK/archive.zip" 2>/dev/null
    cat "$WORK/one" >> "$WORK/gpg"
    /usr/bin/time -f "%e %M %U %S" -o "$WORK/one" "$DRIVER" "$WORK/archive.zip" "$WORK/support.asc"
    cat "$WORK/one" >> "$WORK/ours"
    i=$((i + 1))
done
t_gpg=$(cut -d' ' -f1 "$WORK/gpg" | median)
t_ours=$(cut -d' ' -f1 "$WORK/ours" | median)
rss=$(cut -d' ' -f2 "$WORK/ours" | sort -n | tail -1)
rss_gpg=$(cut -d' ' -f2 "$WORK/gpg" | sort -n | tail -1)
# CPU time (user + system): steadier than wall time on a shared machine.
c_gpg=$(awk '{print $3 + $4}' "$WORK/gpg" | median)
c_ours=$(awk '{print $3 + $4}' "$WORK/ours" | median)

if gpg --batch --decrypt "$WORK/archive.zip.gpg" 2>/dev/null | cmp -s - "$WORK/archive.zip"; then same=yes; else same=NO; fi
echo "${SIZE_MB} MiB sealed to one $KEY key: ours ${t_ours}s, gpg --encrypt ${t_gpg}s," \
     "ratio $(awk -v a="$t_ours" -v b="$t_gpg" 'BEGIN {printf "%.2f", a / b}')," \
     "peak RSS ours ${rss} KiB, gpg ${rss_gpg} KiB (runs: $RUNS, median); gpg decrypts ours to the original: $same"
echo "CPU time: ours ${c_ours}s, gpg ${c_gpg}s," \
     "ratio $(awk -v a="$c_ours" -v b="$c_gpg" 'BEGIN {printf "%.2f", a / b}')"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$same" = yes ] || exit 1
[ "$rss" -lt 32768 ] || { echo "FAIL: peak RSS $rss KiB (bound 32 MiB)"; exit 1; }
