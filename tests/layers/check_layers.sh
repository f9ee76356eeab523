#!/bin/sh
# check_layers.sh BUILD_DIR SOURCE_DIR NAME:HEADER:found|refused...
# Builds each probe target; "found" must build, "refused" must fail because HEADER is not
# on the probe's include path (any other failure is a fault of the probe, not a refusal).
# Then refuses every include under SOURCE_DIR that climbs out of its folder with "..": the
# compiler looks for a quoted include beside the including file first, so "../render/x.h"
# would reach past the include roots the build gives each library.
build=$1
source=$2
shift 2
failures=0

# climbing_includes ROOT: "FILE:LINE:TEXT" of every include in the C++ files under ROOT
# (build folders, Git's and npm's aside) whose path has a ".." step.
climbing_includes() {
    find "$1" \( -path "$build" -o -path "$1/build" -o -path "$1/out" -o -name .git -o -name node_modules \) -prune \
        -o -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.inc' \) -print |
        LC_ALL=C sort | while read -r file; do
            grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\.(/|[">])' "$file" || true
        done
}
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

# The search itself, on a small tree: the includes that climb are found, the others are not.
fixture="$build/layers_fixture"
rm -rf "$fixture"
mkdir -p "$fixture/core" "$fixture/render" "$fixture/build"
cat >"$fixture/core/climbs.cpp" <<'END'
#include "core/strings.h"
#include "../render/camera.h"
  #  include <../render/camera.h>
#include "core/../render/camera.h"
#include "core/ray..h"
#include "core/..hidden.h"
// #include "../render/camera.h" in a comment
END
cat >"$fixture/render/plain.h" <<'END'
#include "render/camera.h"
#include "math/fixed.h"
END
# A build folder's generated files are not sources.
printf '#include "../core/strings.h"\n' >"$fixture/build/generated.cpp"
found=$(climbing_includes "$fixture")
expected=$(printf '%s\n' \
    "$fixture/core/climbs.cpp:2:#include \"../render/camera.h\"" \
    "$fixture/core/climbs.cpp:3:  #  include <../render/camera.h>" \
    "$fixture/core/climbs.cpp:4:#include \"core/../render/camera.h\"")
if [ "$found" != "$expected" ]; then
    echo "FAIL: the search for climbing includes found, in its fixture:"
    printf '%s\n' "$found"
    echo "instead of:"
    printf '%s\n' "$expected"
    failures=$((failures + 1))
fi
rm -rf "$fixture"

climbing=$(climbing_includes "$source")
if [ -n "$climbing" ]; then
    echo "FAIL: includes that climb out of their folder with \"..\" (name the folder instead):"
    printf '%s\n' "$climbing"
    failures=$((failures + 1))
else
    echo "no include under $source climbs out of its folder"
fi
[ $failures -eq 0 ]
