#!/usr/bin/env bash
# Instructions per received byte, counted by callgrind, of vexa and of a plain
# `cat` on the same feed: a socat pair of pseudo-terminals, the flood written
# into one, the terminal reading the other as its device. vexa runs headless
# in its window as it opens (20 x 10 cells), capture on; the flood is
# printable text with CR, LF and CR LF line ends. The same run without the
# flood is subtracted, so start-up, the script and the quit do not count.
# The capture file and cat's output must be byte-exact.
#
# Callgrind counts user space only: the kernel's side of each read and write
# (most of a flood's cost: the pseudo-terminal's copy and flush) is not in
# the counts. terminal_bench gives the whole CPU.
#
# Usage: bench/callgrind_per_byte.sh BUILD_DIR [MEGABYTES]   (default 4)
# Needs valgrind and socat (scripts/deps.sh --bench). Build Release for honest numbers.
set -euo pipefail
build=$(cd "${1:?usage: callgrind_per_byte.sh BUILD_DIR [MEGABYTES]}" && pwd)
megabytes=${2:-4}
command -v valgrind >/dev/null || { echo "valgrind not found: scripts/deps.sh --bench" >&2; exit 1; }
command -v socat >/dev/null || { echo "socat not found: scripts/deps.sh" >&2; exit 1; }
[ -x "$build/vexa" ] || { echo "no vexa in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/vexa-callgrind-XXXXXX)
socat_pid=""
cleanup() {
    [ -z "$socat_pid" ] || kill "$socat_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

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

# wait_for WHAT TRIES COMMAND...: runs the command every 0.1 s until it
# succeeds; fails naming WHAT after TRIES tries.
wait_for() {
    local what=$1 tries=$2 n=0
    shift 2
    until "$@"; do
        sleep 0.1
        n=$((n + 1))
        [ $n -lt "$tries" ] || { echo "FAILED: $what" >&2; exit 1; }
    done
}

# pair DIR: a socat pair of pseudo-terminals, DIR/in and DIR/dev.
pair() {
    socat "pty,raw,echo=0,link=$1/in" "pty,raw,echo=0,link=$1/dev" &
    socat_pid=$!
    wait_for "socat made no pair" 100 test -e "$1/in" -a -e "$1/dev"
}

unpair() {
    kill "$socat_pid" 2>/dev/null || true
    wait "$socat_pid" 2>/dev/null || true
    socat_pid=""
}

# opened PID PATH: whether the process holds PATH's device open.
opened() {
    local dev fd
    dev=$(readlink -f "$2")
    for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$dev" ] && return 0
    done
    return 1
}

at_least() { [ "$(stat -c %s "$1")" -ge "$2" ]; }

count() { sed -n 's/^summary: *//p; s/^totals: *//p' "$1" | head -1 | awk '{print $1}'; }

# run_vexa NAME FEED: one callgrind run of vexa; prints its instruction count.
run_vexa() {
    local dir="$work/$1" feed=$2
    trap unpair EXIT  # in the subshell each run is: no socat left behind
    mkdir -p "$dir"
    printf '%s\n' 'wait 300' 'button OK' 'menu File "Echo to file..."' 'wait 200' \
        'type "CAPTURE.TXT"' 'button OK' 'await done' 'menu File "Stop echo"' 'wait 200' \
        >"$dir/script.txt"
    pair "$dir"
    (cd "$dir" && exec valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        "$build/vexa" --headless --open --script script.txt --com1 "$dir/dev" --rsc-dir "$build" \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    local pid=$!
    wait_for "the capture did not start" 1200 test -e "$dir/CAPTURE.TXT"
    exec {peer}>"$dir/in"
    sleep 1
    if [ -n "$feed" ]; then
        cat "$feed" >&"$peer"
        wait_for "the flood did not reach the capture" 6000 \
            at_least "$dir/CAPTURE.TXT" $(($(stat -c %s "$work/expected.txt") / 512 * 512))
    fi
    touch "$dir/done"
    wait "$pid" || { echo "vexa failed" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
    exec {peer}>&-
    unpair
    if [ -n "$feed" ] && ! cmp -s "$dir/CAPTURE.TXT" "$work/expected.txt"; then
        echo "FAILED: the capture file is not byte-exact" >&2
        exit 1
    fi
    count "$dir/callgrind.out"
}

# run_cat NAME FEED: one callgrind run of cat reading the device to its end
# (the pair's end, once all is through); prints its instruction count.
run_cat() {
    local dir="$work/$1" feed=$2
    trap unpair EXIT  # in the subshell each run is: no socat left behind
    mkdir -p "$dir"
    pair "$dir"
    valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        cat "$dir/dev" >"$dir/out.txt" 2>"$dir/stderr.txt" &
    local pid=$!
    wait_for "cat did not open its device" 1200 opened "$pid" "$dir/dev"
    exec {peer}>"$dir/in"
    if [ -n "$feed" ]; then
        cat "$feed" >&"$peer"
        wait_for "the flood did not reach cat's output" 6000 \
            at_least "$dir/out.txt" "$(stat -c %s "$feed")"
    fi
    exec {peer}>&-
    # The pair's end hangs the device up: cat's read ends and so does cat.
    unpair
    wait "$pid" || true
    [ -s "$dir/callgrind.out" ] || { echo "cat failed" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
    if [ -n "$feed" ] && ! cmp -s "$dir/out.txt" "$feed"; then
        echo "FAILED: cat's output is not byte-exact" >&2
        exit 1
    fi
    count "$dir/callgrind.out"
}

bytes=$(stat -c %s "$work/flood.txt")
with=$(run_vexa flood "$work/flood.txt")
without=$(run_vexa empty "")
cat_with=$(run_cat cat-flood "$work/flood.txt")
cat_without=$(run_cat cat-empty "")
for n in "$with" "$without" "$cat_with" "$cat_without"; do
    [ -n "$n" ] || { echo "FAILED: no instruction count" >&2; exit 1; }
done
awk -v w="$with" -v wo="$without" -v cw="$cat_with" -v cwo="$cat_without" -v b="$bytes" 'BEGIN {
    printf "callgrind counts user space only: the kernel'\''s side of each read and write is not in it\n"
    printf "  %d bytes through a socat pair of pseudo-terminals, byte-exact (1 sample each)\n", b
    printf "  vexa: %.0f instructions with the flood, %.0f without: %.1f per received byte\n", w, wo, (w - wo) / b
    printf "  cat:  %.0f instructions with the flood, %.0f without: %.3f per received byte\n", cw, cwo, (cw - cwo) / b
    printf "  vexa over cat: %.0f times\n", (w - wo) / (cw - cwo)
}'
