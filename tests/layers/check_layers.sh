#!/bin/sh
# check_layers.sh BUILD_DIR NAME:HEADER:found|refused...
# Builds each probe target; "found" must build, "refused" must fail because HEADER is not
# on the probe's include path (any other failure is a fault of the probe, not a refusal).
build=$1
shift
failures=0
for probe in "$@"; do
    name=${probe%%:*}
    rest=${probe#*:}
    header=${rest%:*}
    expected=${rest##*:}
    status=0
    output=$(cmake --build "$build" --target "$name" 2>&1) || status=$?
    if [ "$expected" = found ]; then
        if [ $status -ne 0 ]; then
            echo "FAIL: $name: $header should be reachable"
            printf '%s\n' "$output"
            failures=$((failures + 1))
        fi
    elif [ $status -eq 0 ]; then
        echo "FAIL: $name: $header was reached, the include should be refused"
        failures=$((failures + 1))
    else
        # GCC: "fatal error: core/x.h: No such file or directory"; clang: "fatal error:
        # 'core/x.h' file not found".
        missing=$(printf '%s\n' "$output" | grep -c -E "fatal error: ('$header' file not found|$header: No such file)")
        if [ "$missing" -eq 0 ]; then
            echo "FAIL: $name: failed, but not on the missing $header"
            printf '%s\n' "$output"
            failures=$((failures + 1))
        fi
    fi
done
echo "$# probes, $failures failed"
[ $failures -eq 0 ]
