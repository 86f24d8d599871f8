#!/bin/sh
# no_test_hooks.sh NM VEXA HOOKS - the vexa binary defines none of the
# symbols the tests' hook library defines (its functions and data, strong
# symbols only: an inline function both happen to use is no hook). The
# binary must show main and the library at least one hook, so that an nm
# that lists nothing cannot pass.
nm=$1 vexa=$2 hooks=$3
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
"$nm" -C --defined-only "$hooks" >"$work/hooks.nm" || exit 2
"$nm" -C --defined-only "$vexa" >"$work/vexa.nm" || exit 2
# "address type name": the names of strong text, data and read-only symbols.
awk '$2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$work/hooks.nm" |
    sort -u >"$work/hook_names"
awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$work/vexa.nm" | sort -u >"$work/vexa_names"
grep -q 'host::dos_test::limit_writes' "$work/hook_names" ||
    { echo "no hooks in $hooks"; exit 3; }
grep -qx 'main' "$work/vexa_names" || { echo "no main in $vexa"; exit 3; }
if comm -12 "$work/hook_names" "$work/vexa_names" | grep .; then
    echo "test hooks in the binary"
    exit 1
fi
echo "$(wc -l <"$work/hook_names") hook symbols, none in $vexa"
