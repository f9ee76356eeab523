#!/bin/sh
# Two builds of the executable from the same source, some seconds apart, in other folders
# than this build's and from a copy of the source elsewhere, give the same bytes as the
# executable this build made: no link time in the header, no folder name inside.
#   reproducible_test.sh SOURCE_DIR BUILT_EXE WORK_DIR
set -eu
source_dir=$1
built_exe=$2
work=$3

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    exit 1
}

# build SOURCE BUILD_DIR [PRESET]: configures and builds holbrix, its messages to a log.
build() {
    log="$work/$(basename "$2").log"
    if [ -n "${3:-}" ]; then
        configure="cmake --preset $3 -S $1"
    else
        configure="cmake -S $1 -B $2 -DCMAKE_TOOLCHAIN_FILE=$1/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF"
    fi
    if ! (cd "$1" && $configure && cmake --build "$2" -j 2 --target holbrix) >"$log" 2>&1; then
        tail -n 30 "$log"
        fail "the build in $2 failed"
    fi
}

# The second source: the checkout's files as they are now, without its builds and its
# history; in a git checkout the files git does not ignore (so no installed packages).
copy="$work/elsewhere/holbrix-source"
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files --cached --others --exclude-standard) | while read -r file; do
        [ -e "$source_dir/$file" ] && echo "$file"
    done >"$work/files"
else
    (cd "$source_dir" && find . \( -path ./build -o -path ./.git -o -path ./out \) -prune -o -type f -print) >"$work/files"
fi
tar -C "$source_dir" -cf "$work/source.tar" -T "$work/files" || fail "cannot copy the source"
tar -C "$copy" -xf "$work/source.tar" || fail "cannot copy the source"

started=$(date +%s)
build "$source_dir" "$work/first"
first_done=$(date +%s)
# The second link is at least two seconds after the first, whatever the build takes.
while [ "$(date +%s)" -lt $((first_done + 2)) ]; do
    sleep 0.1
done
build "$copy" "$copy/build/windows" windows
ended=$(date +%s)

first="$work/first/app/holbrix.exe"
second="$copy/build/windows/app/holbrix.exe"
for exe in "$first" "$second"; do
    [ -f "$exe" ] || fail "no $exe"
done
# Folder names and the link time first: either would also make the builds differ, which
# says less. Without the zero bytes, names in UTF-16 (resources, wide strings) read as
# ASCII too.
for folder in "$source_dir" "$copy" "$work" "$(dirname "$(dirname "$built_exe")")"; do
    for exe in "$first" "$second"; do
        if tr -d '\000' <"$exe" | grep -q -F "$folder"; then
            fail "$exe holds the folder name $folder"
        fi
    done
done

# le32 FILE OFFSET: the little-endian 32-bit word at OFFSET.
le32() {
    od -An -tu4 --endian=little -j "$2" -N 4 "$1" | tr -d ' '
}
header=$(le32 "$first" 60)
[ "$(od -An -c -j "$header" -N 2 "$first" | tr -d ' ')" = PE ] || fail "no PE header at $header"
stamp=$(le32 "$first" $((header + 8)))
echo "header time $stamp; the builds ran from $started to $ended"
if [ "$stamp" -ge "$started" ] && [ "$stamp" -le "$ended" ]; then
    fail "the header holds the build's time"
fi

first_sum=$(sha256sum <"$first" | cut -d' ' -f1)
second_sum=$(sha256sum <"$second" | cut -d' ' -f1)
built_sum=$(sha256sum <"$built_exe" | cut -d' ' -f1)
echo "first build  $first_sum $(wc -c <"$first") bytes ($work/first)"
echo "second build $second_sum $(wc -c <"$second") bytes ($copy/build/windows, done $((ended - first_done)) s after the first)"
echo "this build   $built_sum $(wc -c <"$built_exe") bytes ($built_exe)"
[ "$first_sum" = "$second_sum" ] || fail "the two builds differ: $(cmp "$first" "$second" | head -n 1)"
[ "$first_sum" = "$built_sum" ] || fail "this build's executable differs from the two: $(cmp "$first" "$built_exe" | head -n 1)"

echo "the same bytes from both builds and this one; no folder names inside"
