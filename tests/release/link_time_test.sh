#!/bin/sh
# Fails unless the executable's headers carry no time: the PE header's Time/Date (the link
# time, unless the linker is told to leave it out) and the resource tables' Time are zero,
# so that two builds of one source give the same bytes.
#   link_time_test.sh EXE
set -eu
exe=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

headers=$(TZ=UTC "$objdump" -p "$exe") || { echo "FAIL: $objdump -p cannot read $exe"; exit 1; }
link_time=$(printf '%s\n' "$headers" | sed -n 's/^Time\/Date[[:space:]]*//p')
echo "Time/Date: $link_time"
status=0
if [ "$link_time" != "Thu Jan  1 00:00:00 1970" ]; then
    echo "FAIL: the PE header's Time/Date is '$link_time', not 0 (Thu Jan  1 00:00:00 1970)"
    status=1
fi
tables=$(printf '%s\n' "$headers" | grep -c 'Table: .*Time: ' || true)
stamped=$(printf '%s\n' "$headers" | grep 'Table: .*Time: ' | grep -v 'Time: 00000000' || true)
[ "$tables" -gt 0 ] || { echo "FAIL: no resource tables listed"; status=1; }
if [ -n "$stamped" ]; then
    echo "FAIL: resource tables with a time: $stamped"
    status=1
fi
exit $status
