#!/bin/sh
# scripts/release on this build, run in a copy of the checkout committed as it is: one line
# naming the zip and the executable's SHA-256, the same bytes from a second run in another
# time zone and umask and with other git settings of the packer's, the members in their order
# with the commit's time, and with an even and an odd SOURCE_DATE_EPOCH the even second at or
# before it; unpacked, the source archive holds the commit's files (each with the commit's
# time, nothing else), the read-me names the version, the commit built, the archive and
# scripts/web, SHA256SUMS checks all three, and the executable from the zip runs under Wine
# until Escape ends it with 0. Bad arguments, uncommitted changes (a file changed, a file
# added), a missing build, a failed build and a packer that fails half-way each give one line
# and a non-zero exit and leave no zip.
#   zip_test.sh BUILD_DIR PROBE_EXE
build=$1
set -- "$build/app/holbrix.exe" "$2"
. "$(dirname "$0")/../e2e/demo_lib.sh"
. "$(dirname "$0")/committed_copy.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CHECKOUT="$WORK/checkout"
committed_copy "$ROOT" "$CHECKOUT" || fail "cannot commit a copy of $ROOT in $CHECKOUT"
RELEASE="$CHECKOUT/scripts/release"

# release NAME [ARG...]: runs scripts/release with this build's files and the arguments, in
# the environment with $with (NAME=value words) added; sets code, out and err.
with=""
release() {
    name=$1
    shift
    set +e
    env -u HOLBRIX_ROOT HOLBRIX_RELEASE_BUILD="$build" $with sh "$RELEASE" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
    code=$?
    set -e
    with=""
    out=$(cat "$WORK/$name.out")
    err=$(cat "$WORK/$name.err")
}

# expect_failure NAME STATUS: the run failed with STATUS, in one line on stderr and nothing
# on stdout.
expect_failure() {
    [ "$code" -eq "$2" ] || fail "$1: exit status $code, not $2 (stdout '$out', stderr '$err')"
    [ -z "$out" ] || fail "$1: printed '$out'"
    [ "$(wc -l <"$WORK/$1.err")" -eq 1 ] || fail "$1: not one line on stderr: '$err'"
    echo "$1: $err"
}

# only_files DIR NAME...: DIR holds exactly these files, hidden ones counted.
only_files() {
    dir=$1
    shift
    seen=$(ls -A "$dir" | tr '\n' ' ')
    [ "$seen" = "$* " ] || fail "$dir holds '$seen', not '$* '"
}

zip_name=$(cat "$build/app/release-name").zip
exe_sum=$(sha256sum <"$build/app/holbrix.exe" | cut -d' ' -f1)
member_time=${SOURCE_DATE_EPOCH:-$(git -C "$CHECKOUT" log -1 --format=%ct)}
source_base=${zip_name%-win64.zip}
source_archive=$source_base-source.tar.gz

mkdir "$WORK/first"
release first "$WORK/first"
[ "$code" -eq 0 ] || fail "scripts/release exited with $code: $err"
[ -z "$err" ] || fail "scripts/release wrote to stderr: $err"
echo "$out"
zip="$WORK/first/$zip_name"
expected="made $zip: $(wc -c <"$zip") bytes, holbrix.exe SHA-256 $exe_sum"
[ "$out" = "$expected" ] || fail "printed '$out', not '$expected'"
only_files "$WORK/first" "$zip_name"

# Another time zone and umask, a second later at least, into a folder it makes itself, and
# git settings that would change the source archive's modes and line ends.
first_done=$(date +%s)
while [ "$(date +%s)" -le "$first_done" ]; do
    sleep 0.1
done
printf '[tar]\n\tumask = 0\n[core]\n\tautocrlf = true\n' >"$WORK/gitconfig"
umask 077
with="TZ=Pacific/Kiritimati GIT_CONFIG_GLOBAL=$WORK/gitconfig"
release second "$WORK/second"
umask 022
[ "$code" -eq 0 ] || fail "the second run exited with $code: $err"
cmp "$zip" "$WORK/second/$zip_name" || fail "the second run made other bytes"
echo "second run: the same bytes"

# expect_members ZIP STAMP: the members in their order, each with the time STAMP
# (yyyymmdd.hhmmss in UTC), as unzip reads them.
expect_members() {
    listing=$(TZ=UTC zipinfo -T "$1") || fail "zipinfo cannot read $1"
    members=$(printf '%s\n' "$listing" | awk '$1 ~ /^-/ { print $(NF - 1), $NF }' | tr '\n' ' ')
    wanted="$2 holbrix.exe $2 $source_archive $2 README.txt $2 SHA256SUMS "
    [ "$members" = "$wanted" ] || fail "$1: members '$members', not '$wanted'"
}

# A zip's times go by two seconds: the even second at or before the epoch.
stamp=$(TZ=UTC date -d "@$((member_time - member_time % 2))" +%Y%m%d.%H%M%S)
expect_members "$zip" "$stamp"
TZ=UTC zipinfo -T "$zip"

# Whatever second the commit has: an even epoch is kept, an odd one goes down to the
# second before, so the two give the same bytes.
for epoch in 1700000000 1700000001; do
    with="SOURCE_DATE_EPOCH=$epoch"
    release "epoch-$epoch" "$WORK/epoch-$epoch"
    [ "$code" -eq 0 ] || fail "SOURCE_DATE_EPOCH=$epoch: exit status $code: $err"
    expect_members "$WORK/epoch-$epoch/$zip_name" 20231114.221320
done
cmp "$WORK/epoch-1700000000/$zip_name" "$WORK/epoch-1700000001/$zip_name" ||
    fail "SOURCE_DATE_EPOCH 1700000000 and 1700000001 made other bytes"
echo "SOURCE_DATE_EPOCH 1700000000 and 1700000001: members of 2023-11-14 22:13:20 UTC, the same bytes"
# Nothing of whoever packed it: no extra field (owner, group, access times) on any member.
details=$(zipinfo -v "$zip") || fail "zipinfo -v cannot read the zip"
bare=$(printf '%s\n' "$details" | grep -c 'length of extra field: *0 bytes' || true)
[ "$bare" -eq 4 ] || fail "members with extra fields: $(printf '%s\n' "$details" | grep -A 3 'extra field contains' | head -n 4)"

mkdir "$WORK/unpacked"
unzip -q "$zip" -d "$WORK/unpacked" || fail "unzip failed"
sums=$(cd "$WORK/unpacked" && sha256sum -c SHA256SUMS 2>&1) || fail "sha256sum -c: $sums"
echo "$sums"
[ "$(printf '%s\n' "$sums" | tr '\n' ' ')" = "holbrix.exe: OK $source_archive: OK README.txt: OK " ] ||
    fail "SHA256SUMS checks '$sums'"
cmp "$WORK/unpacked/holbrix.exe" "$build/app/holbrix.exe" || fail "the zip's holbrix.exe is not the build's"
version=${zip_name#holbrix-}
version=${version%-win64.zip}
[ "$(head -n 1 "$WORK/unpacked/README.txt")" = "Holbrix $version for 64-bit Windows$(printf '\r')" ] ||
    fail "README.txt does not open with the version $version: '$(head -n 1 "$WORK/unpacked/README.txt")'"
# It names its source: the full id of the commit built, the archive and the page that
# scripts/web makes.
commit=$(git -C "$CHECKOUT" rev-parse HEAD)
grep -q "Built from commit $commit of the" "$WORK/unpacked/README.txt" ||
    fail "README.txt does not name the commit $commit: $(grep -i commit "$WORK/unpacked/README.txt")"
grep -q "scripts/web in the source" "$WORK/unpacked/README.txt" || fail "README.txt does not name scripts/web"
grep -q "tar -xzf $source_archive" "$WORK/unpacked/README.txt" || fail "README.txt does not say how to unpack $source_archive"

# The source archive: the commit's files in one folder, as committed, each with the commit's
# time, and nothing else; git's header names the commit.
mkdir "$WORK/source"
tar -C "$WORK/source" -xzf "$WORK/unpacked/$source_archive" || fail "tar cannot unpack $source_archive"
[ "$(ls -A "$WORK/source")" = "$source_base" ] || fail "$source_archive holds [$(ls -A "$WORK/source" | tr '\n' ' ')], not one folder $source_base"
git -C "$CHECKOUT" ls-tree -r --name-only HEAD | LC_ALL=C sort >"$WORK/committed.list"
(cd "$WORK/source/$source_base" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$WORK/unpacked.list"
cmp -s "$WORK/committed.list" "$WORK/unpacked.list" ||
    fail "$source_archive does not hold the commit's files: $(diff "$WORK/committed.list" "$WORK/unpacked.list" | head -n 3)"
diff -r -x .git "$CHECKOUT" "$WORK/source/$source_base" >"$WORK/source.diff" 2>&1 ||
    fail "$source_archive differs from the commit: $(head -n 3 "$WORK/source.diff")"
commit_time=$(git -C "$CHECKOUT" log -1 --format=%ct)
other_times=$(find "$WORK/source/$source_base" -type f \( -newermt "@$commit_time" -o ! -newermt "@$((commit_time - 1))" \) |
    head -n 1)
[ -z "$other_times" ] || fail "$source_archive: $other_times has another time than the commit's"
[ "$(gzip -dc "$WORK/unpacked/$source_archive" | git get-tar-commit-id)" = "$commit" ] ||
    fail "$source_archive does not name the commit $commit in its header"
echo "$source_archive: the $(wc -l <"$WORK/committed.list") files of commit $commit"
echo "README.txt: $(grep -o "Built from commit [0-9a-f]*" "$WORK/unpacked/README.txt")"
[ "$(grep -c "$(printf '\r')\$" "$WORK/unpacked/README.txt")" -eq "$(wc -l <"$WORK/unpacked/README.txt")" ] ||
    fail "README.txt has lines without Windows line ends"

# The executable from the zip, as someone who downloaded it runs it.
DEMO_EXE="$WORK/unpacked/holbrix.exe"
start_demo
expect_window
wait_until_age $(( WINDOW_SEEN + 1500 ))
xdotool key Escape
wait_exit "$EXIT_TIMEOUT_MS"
echo "the zip's holbrix.exe: exit code $DEMO_CODE after Escape"
[ "$DEMO_CODE" -eq 0 ] || fail "exit code $DEMO_CODE"

# Failures. An earlier zip in the folder stays as it was.
mkdir "$WORK/failing"
echo "earlier zip" >"$WORK/failing/$zip_name"
# A working tree with a change not committed, or a file not added: the zip's source would not
# be the executable's.
echo "# changed" >>"$CHECKOUT/README.md"
release changed "$WORK/failing"
expect_failure changed 1
case $err in *"not committed"*README.md*) ;; *) fail "changed: the line does not say README.md is not committed: $err" ;; esac
git -C "$CHECKOUT" checkout -q README.md
echo new >"$CHECKOUT/new-file.txt"
release untracked "$WORK/failing"
expect_failure untracked 1
rm -f "$CHECKOUT/new-file.txt"
release arguments "$WORK/failing" "$WORK/failing"
expect_failure arguments 2
release option --output
expect_failure option 2
with="SOURCE_DATE_EPOCH=yesterday"
release epoch "$WORK/failing"
expect_failure epoch 2
mkdir "$WORK/empty-build"
with="HOLBRIX_RELEASE_BUILD=$WORK/empty-build"
release missing "$WORK/failing"
expect_failure missing 1
only_files "$WORK/failing" "$zip_name"

# A build that fails (with the log named here), or a packer that fails after writing part
# of the zip, as on a full disk.
mkdir "$WORK/stub"
cat >"$WORK/stub/cmake" <<END
#!/bin/sh
echo "error: the stand-in build fails" >&2
exit 1
END
cat >"$WORK/stub/zip" <<END
#!/bin/sh
for argument; do
    case \$argument in *.zip) printf 'PK\003\004part' >"\$argument" ;; esac
done
echo "zip I/O error: No space left on device" >&2
exit 14
END
chmod +x "$WORK/stub/cmake" "$WORK/stub/zip"
with="PATH=$WORK/stub:$PATH"
release pack "$WORK/failing"
expect_failure pack 1
with="HOLBRIX_RELEASE_BUILD= PATH=$WORK/stub:$PATH HOLBRIX_RELEASE_LOG=$WORK/build.log"
release build "$WORK/failing"
expect_failure build 1
grep -q "the stand-in build fails" "$WORK/build.log" || fail "the build's messages are not in its log"
only_files "$WORK/failing" "$zip_name"
[ "$(cat "$WORK/failing/$zip_name")" = "earlier zip" ] || fail "the earlier zip was changed"
echo "failures: one line each, the earlier zip as it was, nothing else left"
