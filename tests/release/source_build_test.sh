#!/bin/sh
# The release as someone who has only the zip uses it: scripts/release (run in a copy of the
# checkout committed as it is, packing this build's executable) makes the zip; in an empty
# folder, away from any checkout, the zip is unpacked and the commands of its README.txt's
# "Building the same bytes" run as they stand: they unpack the source archive, build
# holbrix.exe from it alone and check it against SHA256SUMS, which must say "holbrix.exe: OK",
# and the executable built is this build's, byte for byte.
#   source_build_test.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/committed_copy.sh"

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail() {
    echo "FAIL: $*"
    exit 1
}

committed_copy "$ROOT" "$work/checkout" || fail "cannot commit a copy of $ROOT in $work/checkout"
status=0
env -u HOLBRIX_ROOT HOLBRIX_RELEASE_BUILD="$build" sh "$work/checkout/scripts/release" "$work/release" \
    >"$work/release.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "scripts/release exited with $status: $(cat "$work/release.out")"
cat "$work/release.out"
zip=$(ls "$work/release"/*.zip)

# The download's folder is outside every checkout, so that nothing there can reach git's.
download=$(mktemp -d "${TMPDIR:-/tmp}/holbrix-download.XXXXXX") || fail "cannot make a temporary folder"
trap 'rm -rf "$work" "$download"' EXIT
unzip -q "$zip" -d "$download" || fail "unzip failed"
# The commands: the lines indented by four spaces in the read-me's section, the last one run
# in the folder of the executable built.
sed -n '/^Building the same bytes/,/^[^ ]/p' "$download/README.txt" | tr -d '\r' |
    sed -n 's/^    \([^ ]\)/\1/p' >"$work/commands"
[ "$(wc -l <"$work/commands")" -eq 5 ] || fail "README.txt's section holds not five commands: $(cat "$work/commands")"
head -n 4 "$work/commands" >"$work/build.sh"
tail -n 1 "$work/commands" >"$work/check.sh"
echo "README.txt's commands:"
sed 's/^/  /' "$work/commands"

# Two jobs, as the other release builds here; nothing of this checkout's is seen.
status=0
(cd "$download" && env -u HOLBRIX_ROOT CMAKE_BUILD_PARALLEL_LEVEL=2 sh -e "$work/build.sh") \
    >"$work/build.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 30 "$work/build.log"
    fail "the read-me's build failed with $status"
fi
exe=$(find "$download" -path '*/build/windows/app/holbrix.exe')
[ -n "$exe" ] || fail "the read-me's build made no build/windows/app/holbrix.exe"
status=0
checked=$(cd "$(dirname "$exe")" && sh "$work/check.sh" 2>&1) || status=$?
echo "the read-me's check, in $(dirname "${exe#"$download"/}"): $checked"
[ "$status" -eq 0 ] && [ "$checked" = "holbrix.exe: OK" ] || fail "the read-me's check did not say 'holbrix.exe: OK'"
cmp "$exe" "$build/app/holbrix.exe" || fail "the executable built from the zip's source is not this build's"
echo "built from the zip's source alone: the bytes of this build's holbrix.exe, $(sha256sum <"$exe" | cut -d' ' -f1)"
