#!/usr/bin/env bash
# Instructions per received byte, counted by callgrind: vexa headless in its
# window as it opens (20 x 10 cells), capture on, takes a flood of printable
# text with CR, LF and CR LF line ends from a pseudo-terminal peer; the same
# run without the flood is subtracted, so start-up, the script and the quit
# do not count. The capture file must be byte-exact.
#
# Usage: bench/callgrind_per_byte.sh BUILD_DIR [MEGABYTES]   (default 4)
# Needs valgrind (scripts/deps.sh --bench). Build Release for honest numbers.
set -euo pipefail
build=$(cd "${1:?usage: callgrind_per_byte.sh BUILD_DIR [MEGABYTES]}" && pwd)
megabytes=${2:-4}
command -v valgrind >/dev/null || { echo "valgrind not found: scripts/deps.sh --bench" >&2; exit 1; }
[ -x "$build/vexa" ] || { echo "no vexa in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/vexa-callgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The flood: lines of 10 to 69 letters, ended by CR, LF and CR LF by turns.
perl -e '
    my ($size) = @ARGV; my $seed = 12345; my $ends = 0; my $out = "";
    while (length($out) < $size) {
        $seed = ($seed * 1103515245 + 12345) % 4294967296;
        my $len = 10 + (($seed >> 16) % 60);
        $out .= chr(97 + ($_ + $seed) % 26) for 0 .. $len - 1;
        $out .= ("\r", "\n", "\r\n")[$ends++ % 3];
    }
    print $out;' "$((megabytes * 1048576))" >"$work/flood.txt"
# What the capture holds of it: an LF after every CR.
perl -pe 's/\r/\r\n/g' "$work/flood.txt" >"$work/expected.txt"

# run NAME FEED: one callgrind run; prints its instruction count.
run() {
    local dir="$work/$1" feed=$2
    mkdir -p "$dir"
    cat >"$dir/script.txt" <<'EOF'
wait 300
button OK
menu File "Echo to file..."
wait 200
type "CAPTURE.TXT"
button OK
await done
menu File "Stop echo"
wait 200
EOF
    (cd "$dir" && exec valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        "$build/vexa" --headless --open --script script.txt --com1 pty --rsc-dir "$build" \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    local pid=$! pty="" waited=0
    while [ -z "$pty" ]; do
        pty=$(sed -n 's/^COM1: pseudo-terminal //p' "$dir/stdout.txt" 2>/dev/null || true)
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 1200 ] || { echo "vexa did not start" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
    done
    exec {peer}<>"$pty"
    waited=0
    until [ -e "$dir/CAPTURE.TXT" ]; do
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 1200 ] || { echo "the capture did not start" >&2; exit 1; }
    done
    sleep 1
    if [ -n "$feed" ]; then
        cat "$feed" >&"$peer"
        local want=$(($(stat -c %s "$work/expected.txt") / 512 * 512))
        waited=0
        while [ "$(stat -c %s "$dir/CAPTURE.TXT")" -lt "$want" ]; do
            sleep 0.2
            waited=$((waited + 1))
            [ $waited -lt 3000 ] || { echo "the flood did not reach the capture" >&2; exit 1; }
        done
    fi
    touch "$dir/done"
    wait "$pid" || { echo "vexa failed" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
    exec {peer}>&-
    if [ -n "$feed" ] && ! cmp -s "$dir/CAPTURE.TXT" "$work/expected.txt"; then
        echo "FAILED: the capture file is not byte-exact" >&2
        exit 1
    fi
    sed -n 's/^summary: *//p; s/^totals: *//p' "$dir/callgrind.out" | head -1 | awk '{print $1}'
}

bytes=$(stat -c %s "$work/flood.txt")
with=$(run flood "$work/flood.txt")
without=$(run empty "")
[ -n "$with" ] && [ -n "$without" ] || { echo "FAILED: no instruction count" >&2; exit 1; }
awk -v w="$with" -v wo="$without" -v b="$bytes" 'BEGIN {
    printf "callgrind: %d bytes received byte-exact into the capture file (1 sample)\n", b
    printf "  %.0f instructions with the flood, %.0f without\n", w, wo
    printf "  %.1f instructions per received byte\n", (w - wo) / b
}'
