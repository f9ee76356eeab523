#!/bin/sh
# Reads the version resource back with icoutils' wrestool, walks its blocks as Windows does,
# and fails unless every field is the one made from the project's version, name,
# description and copyright line: first in the built executable, then, so that no two
# numbers or strings can trade places unseen (the project's version is 1.0.0), in a small
# executable of the same resource script made from other values.
#   version_resource_test.sh EXE VERSION NAME DESCRIPTION COPYRIGHT SOURCE_DIR RC_COMPILER CC
# CC is the C compiler as a command, its words split (clang with its target and linker).
set -eu
exe=$1
version=$2
name=$3
description=$4
copyright=$5
source_dir=$6
rc_compiler=$7
cc=$8

command -v wrestool >/dev/null 2>&1 || { echo "FAIL: no wrestool (Debian's icoutils)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/holbrix-version.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# check EXE VERSION NAME DESCRIPTION COPYRIGHT: EXE's version resource holds these.
check() {
    # One version resource (type 16), number 1, US English.
    listing=$(wrestool -l -t 16 "$1" 2>&1) || { echo "FAIL: wrestool: $listing"; exit 1; }
    case $listing in
        "--type=16 --name=1 --language=1033 "*) ;;
        *) echo "FAIL: version resources: '$listing'"; exit 1 ;;
    esac
    wrestool -x --raw -t 16 -n 1 "$1" >"$work/version.bin" || { echo "FAIL: wrestool could not extract it"; exit 1; }

    # Each block: length in bytes, value length, type (1 text in UTF-16 characters, 0 binary
    # in bytes), its key, then its value and its child blocks, each on a 4-byte boundary. The
    # first block (VS_VERSION_INFO) holds the fixed part (VS_FIXEDFILEINFO) and the others.
    # Prints one line per field, named by the path of keys below the first block.
    od -An -v -tu2 --endian=little "$work/version.bin" | awk '
        function align(offset) { return offset + (4 - offset % 4) % 4 }
        function text(word, count,    i, s) {
            s = ""
            for (i = 0; i < count; i++)
                s = s (w[word + i] >= 32 && w[word + i] < 127 ? sprintf("%c", w[word + i]) : "?")
            return s
        }
        function dword(offset) { return w[offset / 2] + 65536 * w[offset / 2 + 1] }
        function version(offset) {
            return sprintf("%d.%d.%d.%d", int(dword(offset) / 65536), dword(offset) % 65536,
                int(dword(offset + 4) / 65536), dword(offset + 4) % 65536)
        }
        function block(offset, path,    len, value_length, type, word, key, value, size, child, end, i, s) {
            len = w[offset / 2]; value_length = w[offset / 2 + 1]; type = w[offset / 2 + 2]
            end = offset + len
            if (len < 6 || end > bytes) { print "bad block at " offset; failed = 1; return }
            for (word = offset / 2 + 3; word < end / 2 && w[word] != 0; word++) {}
            key = text(offset / 2 + 3, word - offset / 2 - 3)
            path = path == "" ? key : path "/" key
            value = align(2 * (word + 1))
            size = type == 1 ? 2 * value_length : value_length
            if (value + size > end) { print "bad value of " path; failed = 1; return }
            if (offset == 0) {
                if (size != 52 || dword(value) != 4277077181) { print "bad fixed part"; failed = 1; return }
                printf "fixed file version %s product version %s\n", version(value + 8), version(value + 16)
                printf "fixed flags mask 0x%x flags 0x%x os 0x%x type %d subtype %d date %d.%d\n",
                    dword(value + 24), dword(value + 28), dword(value + 32), dword(value + 36),
                    dword(value + 40), dword(value + 44), dword(value + 48)
            } else if (type == 1 && size > 0) {
                if (w[value / 2 + value_length - 1] != 0) print path " is not NUL-terminated"
                print path ": " text(value / 2, value_length - 1)
            } else if (size > 0) {
                s = ""
                for (i = 0; i < size / 2; i++) s = s sprintf(" %04x", w[value / 2 + i])
                print path ":" s
            }
            for (child = align(value + size); child < end; child = align(child + w[child / 2])) {
                if (w[child / 2] == 0) { print "empty block in " path; failed = 1; return }
                block(child, offset == 0 ? "" : path)
            }
        }
        { for (i = 1; i <= NF; i++) w[n++] = $i }
        END {
            bytes = 2 * n
            block(0, "")
            if (w[0] != bytes) print "resource of " bytes " bytes, first block of " w[0]
            exit failed
        }' >"$work/seen" || { echo "FAIL: the version resource cannot be read:"; cat "$work/seen"; exit 1; }

    numbers=$(echo "$2" | awk -F. '{ printf "%d.%d.%d.0", $1, $2, $3 }')
    strings=StringFileInfo/040904B0
    cat >"$work/expected" <<END
fixed file version $numbers product version $numbers
fixed flags mask 0x3f flags 0x0 os 0x40004 type 1 subtype 0 date 0.0
$strings/FileDescription: $4
$strings/FileVersion: $2
$strings/InternalName: holbrix
$strings/LegalCopyright: $5
$strings/OriginalFilename: holbrix.exe
$strings/ProductName: $3
$strings/ProductVersion: $2
VarFileInfo/Translation: 0409 04b0
END
    cat "$work/seen"
    cmp -s "$work/expected" "$work/seen" || {
        echo "FAIL: the version resource of $1 differs from the values it was made from:"
        diff "$work/expected" "$work/seen" || true
        exit 1
    }
    echo "$1: version resource $2, as made"
}

check "$exe" "$version" "$name" "$description" "$copyright"

# The same resource script and header template with values that differ in every place.
cat >"$work/configure.cmake" <<'END'
configure_file(${IN} ${OUT} @ONLY)
END
cmake -D IN="$source_dir/app/holbrix_version.h.in" -D OUT="$work/holbrix_version.h" \
    -D PROJECT_VERSION=2.3.4 -D PROJECT_VERSION_MAJOR=2 -D PROJECT_VERSION_MINOR=3 -D PROJECT_VERSION_PATCH=4 \
    -D PROJECT_NAME=Name -D "PROJECT_DESCRIPTION=A description" -D "HOLBRIX_COPYRIGHT=A copyright" \
    -P "$work/configure.cmake" || { echo "FAIL: cannot make the header from holbrix_version.h.in"; exit 1; }
"$rc_compiler" -O coff -I "$work" "$source_dir/app/holbrix.rc" "$work/resources.o" ||
    { echo "FAIL: $rc_compiler cannot compile holbrix.rc"; exit 1; }
printf 'void start(void) {}\n' >"$work/start.c"
$cc -nostdlib -Wl,-e,start -o "$work/other.exe" "$work/start.c" "$work/resources.o" ||
    { echo "FAIL: cannot link the resources into an executable"; exit 1; }
check "$work/other.exe" 2.3.4 Name "A description" "A copyright"
