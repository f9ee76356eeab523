#!/bin/sh
# cmake/PruneFolder.cmake on a small folder: the names to keep stay as they are, files and
# folders beyond them go, and nothing outside the folder is touched.
#   prune_folder_test.sh CMAKE SCRIPT WORK
set -eu
CMAKE=$1
SCRIPT=$2
WORK=$3
rm -rf "$WORK"
mkdir -p "$WORK/site/histories" "$WORK/site/old_folder"
echo page >"$WORK/site/index.html"
echo lines >"$WORK/site/histories/lines.txt"
echo stale >"$WORK/site/band_worker.js"
echo stale >"$WORK/site/old_folder/inside.js"
echo beside >"$WORK/beside.js"
"$CMAKE" -D "FOLDER=$WORK/site" "-D KEEP=index.html;histories;holbrix.wasm" -P "$SCRIPT" >"$WORK/out" 2>&1
left=$(cd "$WORK/site" && find . | sort | tr '\n' ' ')
if [ "$left" != ". ./histories ./histories/lines.txt ./index.html " ] ||
    [ "$(cat "$WORK/site/index.html")" != page ] || [ ! -f "$WORK/beside.js" ] ||
    [ "$(grep -c '^removed ' "$WORK/out")" -ne 2 ]; then
    echo "FAIL: the folder holds [$left] after pruning; it said: $(cat "$WORK/out")"
    exit 1
fi
echo "prune folder: passed"
