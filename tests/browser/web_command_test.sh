#!/bin/sh
# scripts/web as a person uses it, with no display: --help; refused options in one line naming
# what is wrong and what it takes, with exit status 2, run with stand-ins for node and cmake on
# the PATH and a bound of 10 s, so that a refusal taken away fails here at once instead of
# serving; in about a second, with the same stand-ins, the mode each command line chooses (the
# ports 0 and 65535 taken) and the build's lines shown only when it fails, the test ending there
# if those are wrong (the wrong mode would make each later check a minute-long screenshot run);
# --out refusing a folder that holds files of someone else's and a place it cannot write, in one
# line of its own (no other program's); then --serve, --port and --no-isolation serving the page (seen
# over HTTP: the port, the page's bytes, the isolation headers there or not, and the line saying
# they are off), a port in use refused in one line as scripts/web's; --out writing the site's
# page, scripts and modules (not Node's package.json) to a new or empty folder, and over its own
# earlier folder replacing it whole. Every server it starts is ended here.
# $1 is the built site folder, $2 a folder for the test's files.
set -eu

SITE=$1
OUT=$2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$OUT"
mkdir -p "$OUT"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# alive PID: the process is there and not a zombie.
alive() {
    state=$(sed -n 's/^[0-9]* (.*) \(.\) .*/\1/p' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
}

# end_group PID: ends the process group PID leads (a server or the port holder, with
# whatever it started) as Ctrl-C's SIGTERM would, and waits for it, its exit status in
# $ended; a group still there 10 s later is a failure, and killed.
end_group() {
    [ -n "$1" ] || return 0
    # Before the server's setsid there is no group yet: then the process itself.
    kill -TERM "-$1" 2>/dev/null || kill -TERM "$1" 2>/dev/null || true
    tries=0
    while alive "$1" && [ $tries -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    if alive "$1"; then
        fail "process $1 still runs 10 s after SIGTERM: $(cat "/proc/$1/cmdline" | tr '\0' ' ')"
        kill -KILL "-$1" 2>/dev/null || true
    fi
    ended=0
    wait "$1" 2>/dev/null || ended=$?
}
server_pid=""
holder_pid=""
trap 'end_group "$server_pid"; end_group "$holder_pid"' EXIT
trap 'exit 1' INT TERM

# run ARGS...: scripts/web on the built site (nothing is built), its output in $OUT/stdout
# and $OUT/stderr, its exit status in $code.
run() {
    set +e
    env -u DISPLAY HOLBRIX_WEB_SITE="$SITE" timeout 120 "$ROOT/scripts/web" "$@" >"$OUT/stdout" 2>"$OUT/stderr"
    code=$?
    set -e
}

# --help: every option on a line of its own, on standard output, and exit status 0.
run --help
[ "$code" -eq 0 ] || fail "scripts/web --help: exit $code"
[ ! -s "$OUT/stderr" ] || fail "scripts/web --help wrote to standard error: $(cat "$OUT/stderr")"
for option in --serve '--port N' --no-isolation '--out DIR' --screenshots '--help, -h'; do
    [ "$(grep -c -- "^  $option  " "$OUT/stdout")" -eq 1 ] ||
        fail "scripts/web --help has no one line for $option: $(cat "$OUT/stdout")"
done

# Stand-ins: a node that only writes down its arguments, a cmake that builds nothing.
stubs="$OUT/stubs"
mkdir -p "$stubs"
printf '#!/bin/sh\necho "$*" >"%s/node.args"\n' "$OUT" >"$stubs/node"
printf '#!/bin/sh\nexit 0\n' >"$stubs/cmake"
chmod +x "$stubs/node" "$stubs/cmake"

# run_stubbed ARGS...: run with the stand-ins first on the PATH, bounded to 10 s.
run_stubbed() {
    set +e
    env -u DISPLAY PATH="$stubs:$PATH" HOLBRIX_WEB_SITE="$SITE" HOLBRIX_WEB_SCREENSHOTS="$OUT/shots" \
        timeout 10 "$ROOT/scripts/web" "$@" >"$OUT/stdout" 2>"$OUT/stderr"
    code=$?
    set -e
}

# Each refused command line | what its one line must say: the wrong part and what is taken.
while IFS='|' read -r args said; do
    eval "set -- $args"
    run_stubbed "$@"
    lines=$(wc -l <"$OUT/stderr")
    if [ "$code" -ne 2 ] || [ "$lines" -ne 1 ] || [ -s "$OUT/stdout" ] ||
        ! grep -q '^scripts/web: ' "$OUT/stderr" || ! grep -qF -- "$said" "$OUT/stderr"; then
        fail "scripts/web $args: exit $code, $lines lines on standard error, not one saying '$said': $(cat "$OUT/stderr" "$OUT/stdout")"
    fi
done <<'END'
--bogus|no option '--bogus': it takes --serve, --screenshots, --out DIR, --port N, --no-isolation and --help (-h)
-x|no option '-x'
--out|--out needs a folder
--out ''|--out needs a folder
--port|--port needs a port number from 0 to 65535
--port 80x|--port takes a port number from 0 to 65535 (0: any free one), not '80x'
--port 70000|--port takes a port number from 0 to 65535 (0: any free one), not '70000'
--port 65536|--port takes a port number from 0 to 65535 (0: any free one), not '65536'
--port -1|--port takes a port number from 0 to 65535 (0: any free one), not '-1'
--port 99999|not '99999'
--port 123456789012345678901234|not '123456789012345678901234'
--serve --screenshots|--serve and --screenshots exclude each other
--out dir --serve|--out and --serve exclude each other
--out dir --port 9000|--port is for serving the page: it goes with --serve or alone, not with --out
--screenshots --no-isolation|--no-isolation is for serving the page: it goes with --serve or alone, not with --screenshots
--screenshots --port 9000|--port is for serving the page
--no-isolation --out dir|--no-isolation is for serving the page
serve|'serve' is not an option: it takes --serve
END

# The cheap checks first. The mode each command line chooses, seen by what scripts/web runs,
# with a node that only writes down its arguments: DISPLAY set or not | what node is given
# (TIMES: the scripts' scene times).
HOLBRIX_SCENE_SECONDS=$(HOLBRIX_ROOT=$ROOT sh -c '. "$HOLBRIX_ROOT/scripts/common.sh" && echo "$HOLBRIX_SCENE_SECONDS"')
mode_failures=$failures
while IFS='|' read -r display args given; do
    eval "set -- $args"
    rm -f "$OUT/node.args"
    set +e
    if [ -n "$display" ]; then
        PATH="$stubs:$PATH" DISPLAY=$display HOLBRIX_WEB_SITE="$SITE" HOLBRIX_WEB_SCREENSHOTS="$OUT/shots" \
            timeout 60 "$ROOT/scripts/web" "$@" >"$OUT/stdout" 2>"$OUT/stderr"
    else
        PATH="$stubs:$PATH" HOLBRIX_WEB_SITE="$SITE" HOLBRIX_WEB_SCREENSHOTS="$OUT/shots" \
            timeout 60 env -u DISPLAY "$ROOT/scripts/web" "$@" >"$OUT/stdout" 2>"$OUT/stderr"
    fi
    code=$?
    set -e
    seen=$(sed "s|$ROOT/tools/web/||; s|$SITE|SITE|g; s|$OUT/shots|SHOTS|; s|--at $HOLBRIX_SCENE_SECONDS |--at TIMES |" \
        "$OUT/node.args" 2>/dev/null || echo "(node not run)")
    [ "$code" -eq 0 ] && [ "$seen" = "$given" ] ||
        fail "scripts/web $args (DISPLAY '$display'): exit $code, ran node $seen, not $given: $(cat "$OUT/stderr")"
done <<'END'
||screenshots.mjs --at TIMES SITE SHOTS
:99||serve.mjs --name scripts/web --root SITE --port 8080
|--screenshots|screenshots.mjs --at TIMES SITE SHOTS
:99|--screenshots|screenshots.mjs --at TIMES SITE SHOTS
|--serve|serve.mjs --name scripts/web --root SITE --port 8080
|--port 9000|serve.mjs --name scripts/web --root SITE --port 9000
|--port 0 --serve|serve.mjs --name scripts/web --root SITE --port 0
|--port 65535|serve.mjs --name scripts/web --root SITE --port 65535
|--no-isolation|serve.mjs --name scripts/web --root SITE --port 8080 --no-isolation
|--serve --no-isolation --port 1234|serve.mjs --name scripts/web --root SITE --port 1234 --no-isolation
END

# The build (no HOLBRIX_WEB_SITE) says nothing when it works and shows its lines when it fails,
# with a cmake that prints build lines and exits with the status it is told.
printf '#!/bin/sh\necho "[100%%] Built target holbrix_site"\necho "build line on stderr" >&2\nexit ${HOLBRIX_TEST_CMAKE_STATUS:-0}\n' >"$stubs/cmake"
chmod +x "$stubs/cmake"
for status in 0 1; do
    set +e
    PATH="$stubs:$PATH" HOLBRIX_TEST_CMAKE_STATUS=$status timeout 60 env -u DISPLAY -u HOLBRIX_WEB_SITE \
        "$ROOT/scripts/web" --serve >"$OUT/stdout" 2>"$OUT/stderr"
    code=$?
    set -e
    if [ "$status" -eq 0 ]; then
        ! grep -q 'Built target\|build line' "$OUT/stdout" "$OUT/stderr" ||
            fail "scripts/web --serve after a build that worked showed its lines: $(cat "$OUT/stdout" "$OUT/stderr")"
    else
        [ "$code" -eq 1 ] && grep -q 'build line on stderr' "$OUT/stderr" &&
            grep -q '^scripts/web: the build failed' "$OUT/stderr" ||
            fail "scripts/web --serve after a failing build: exit $code: $(cat "$OUT/stdout" "$OUT/stderr")"
    fi
done
if [ $failures -ne $mode_failures ]; then
    echo "web command: $failures failure(s) in the cheap checks; the servers are not tried"
    exit 1
fi

# A port no one listens on now.
free_port() {
    node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'
}

# serve ARGS...: starts scripts/web in a process group of its own, its output in
# $OUT/serve.out and $OUT/serve.err; sets server_pid and, once it says that it serves,
# address (left empty when it ended or said nothing within 60 s).
serve() {
    # There from the start: the loop may read them before the background job opens them.
    : >"$OUT/serve.out"
    : >"$OUT/serve.err"
    setsid env -u DISPLAY HOLBRIX_WEB_SITE="$SITE" "$ROOT/scripts/web" "$@" >"$OUT/serve.out" 2>"$OUT/serve.err" &
    server_pid=$!
    address=""
    tries=0
    while [ $tries -lt 600 ] && kill -0 "$server_pid" 2>/dev/null; do
        address=$(sed -n "s|^serving $SITE on \(http://127\.0\.0\.1:[0-9]*/\)\$|\1|p" "$OUT/serve.out" 2>/dev/null)
        [ -z "$address" ] || return 0
        tries=$((tries + 1))
        sleep 0.1
    done
}

# fetch URL: the answer's status and headers, one a line (names in lower case), in
# $OUT/headers, its body in $OUT/body.
fetch() {
    node -e '
        const fs = require("fs");
        fetch(process.argv[1]).then(async (answer) => {
            const lines = [`status ${answer.status}`];
            for (const [name, value] of answer.headers) lines.push(`${name}: ${value}`);
            fs.writeFileSync(process.argv[2], lines.join("\n") + "\n");
            fs.writeFileSync(process.argv[3], Buffer.from(await answer.arrayBuffer()));
        }).catch((error) => { console.error(error.message); process.exit(1); });
    ' "$1" "$OUT/headers" "$OUT/body"
}

# check_page ARGS...: the page at $address is the site's, with the isolation headers
# unless ARGS hold --no-isolation.
check_page() {
    if ! fetch "$address" 2>"$OUT/fetch.err"; then
        fail "scripts/web $*: fetching $address failed: $(cat "$OUT/fetch.err")"
        return 0
    fi
    grep -qx 'status 200' "$OUT/headers" || fail "scripts/web $*: $address answered $(head -n 1 "$OUT/headers")"
    cmp -s "$OUT/body" "$SITE/index.html" || fail "scripts/web $*: $address is not the site's index.html"
    coop=$(sed -n 's/^cross-origin-opener-policy: //p' "$OUT/headers")
    coep=$(sed -n 's/^cross-origin-embedder-policy: //p' "$OUT/headers")
    case " $* " in
    *" --no-isolation "*)
        [ -z "$coop$coep" ] || fail "scripts/web $*: isolation headers sent: COOP '$coop', COEP '$coep'"
        grep -q '^the isolation headers are off' "$OUT/serve.out" ||
            fail "scripts/web $*: no line saying that the isolation headers are off: $(cat "$OUT/serve.out")" ;;
    *)
        [ "$coop" = same-origin ] && [ "$coep" = require-corp ] ||
            fail "scripts/web $*: COOP '$coop' and COEP '$coep', not same-origin and require-corp" ;;
    esac
}

# end_server ARGS...: ends the server as Ctrl-C would; it must end with status 0 and leave
# no process behind.
end_server() {
    end_group "$server_pid"
    [ "$ended" -eq 0 ] || fail "scripts/web $*: exit status $ended after SIGTERM, not 0"
    kill -0 "-$server_pid" 2>/dev/null && fail "scripts/web $*: a process of the server outlived its end"
    server_pid=""
}

# The server's options, each also without --serve: the port named (PORT in the table: a
# free one, another when some other program took it first), 0 for any free one.
while IFS= read -r args; do
    for attempt in 1 2 3; do
        port=$(free_port)
        eval "set -- $(echo "$args" | sed "s/PORT/$port/")"
        serve "$@"
        [ -z "$address" ] && grep -q "port $port on 127.0.0.1 is in use" "$OUT/serve.err" || break
        end_group "$server_pid"
    done
    if [ -z "$address" ]; then
        fail "scripts/web $*: no 'serving $SITE on http://127.0.0.1:PORT/' line: $(cat "$OUT/serve.out" "$OUT/serve.err")"
        end_group "$server_pid"
        server_pid=""
        continue
    fi
    case " $* " in
    *" --port 0 "*) [ "$address" != "http://127.0.0.1:0/" ] || fail "scripts/web $*: serving on port 0" ;;
    *) [ "$address" = "http://127.0.0.1:$port/" ] || fail "scripts/web $*: serving on $address, not port $port" ;;
    esac
    check_page "$@"
    end_server "$@"
done <<'END'
--serve --port PORT
--port PORT
--port 0
--no-isolation --port PORT
--serve --no-isolation --port PORT
END

# --no-isolation alone serves on 8080: there, or, when some program holds that port, the
# port-in-use line (not a screenshot run).
serve --no-isolation
if [ -n "$address" ]; then
    [ "$address" = "http://127.0.0.1:8080/" ] || fail "scripts/web --no-isolation: serving on $address, not port 8080"
    check_page --no-isolation
    end_server --no-isolation
else
    end_group "$server_pid"
    server_pid=""
    [ "$ended" -eq 1 ] && [ ! -s "$OUT/serve.out" ] && grep -q "port 8080 on 127.0.0.1 is in use" "$OUT/serve.err" ||
        fail "scripts/web --no-isolation: exit $ended: $(cat "$OUT/serve.out" "$OUT/serve.err")"
fi

# A port in use: one line on standard error, exit status 1, and no line saying that it
# serves. The test holds the port.
setsid node -e '
    const server = require("net").createServer().listen(0, "127.0.0.1", () => console.log(server.address().port));
' >"$OUT/holder.out" 2>&1 &
holder_pid=$!
tries=0
until [ -s "$OUT/holder.out" ] || [ $tries -ge 200 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
busy=$(cat "$OUT/holder.out" 2>/dev/null || true)
case $busy in
'' | *[!0-9]*) fail "the port holder said: $busy" ;;
*)
    run --port "$busy"
    if [ "$code" -ne 1 ] || [ -s "$OUT/stdout" ] || [ "$(wc -l <"$OUT/stderr")" -ne 1 ] ||
        ! grep -q "^scripts/web: port $busy on 127.0.0.1 is in use" "$OUT/stderr"; then
        fail "scripts/web --port $busy on a port in use: exit $code: $(cat "$OUT/stdout" "$OUT/stderr")"
    fi
    ;;
esac
end_group "$holder_pid"
holder_pid=""

# --out into a new folder, then again over the first one, which it replaces whole (a file
# or folder left there goes), then into an empty folder.
site_files=$(find "$SITE" -type f ! -path "$SITE/package.json" | wc -l)
for pass in first second; do
    run --out "$OUT/static"
    [ "$code" -eq 0 ] || fail "scripts/web --out ($pass): exit $code: $(cat "$OUT/stderr")"
    [ ! -s "$OUT/stderr" ] || fail "scripts/web --out ($pass) wrote to standard error: $(cat "$OUT/stderr")"
    grep -q "^wrote $site_files files to $OUT/static\$" "$OUT/stdout" ||
        fail "scripts/web --out ($pass) said: $(head -n 1 "$OUT/stdout"), not that it wrote the site's $site_files files"
    [ -f "$OUT/static/.holbrix-web-out" ] || fail "scripts/web --out ($pass) left no mark of its own in $OUT/static"
    echo left >"$OUT/static/left-over.txt"
    mkdir -p "$OUT/static/left-over"
    grep -qx '  Cross-Origin-Opener-Policy: same-origin' "$OUT/stdout" &&
        grep -qx '  Cross-Origin-Embedder-Policy: require-corp' "$OUT/stdout" ||
        fail "scripts/web --out ($pass) did not name the two headers: $(cat "$OUT/stdout")"
    echo stale >"$OUT/static/index.html"
done
run --out "$OUT/static"
expected=$(cd "$SITE" && ls | grep -vx package.json)
written=$(cd "$OUT/static" && ls)
[ "$expected" = "$written" ] || fail "scripts/web --out wrote [$written], not [$expected]"
for file in $expected; do
    diff -r "$SITE/$file" "$OUT/static/$file" >/dev/null || fail "scripts/web --out: $file differs from the site's"
done
ls -a "$OUT" | grep -q '^\.web-out' && fail "scripts/web --out left its staging folder in $OUT"

# Its own folder named as ".", from inside: the files still gather beside it, not in it.
cd "$OUT/static"
run --out .
cd - >/dev/null
[ "$code" -eq 0 ] && [ -f "$OUT/static/index.html" ] && [ "$(cd "$OUT/static" && ls)" = "$expected" ] ||
    fail "scripts/web --out . in its own folder: exit $code: $(cat "$OUT/stderr")"
ls -a "$OUT" | grep -q '^\.web-out' && fail "scripts/web --out . left its staging folder in $OUT"

mkdir "$OUT/empty"
run --out "$OUT/empty"
written=$(cd "$OUT/empty" && ls)
[ "$code" -eq 0 ] && [ "$expected" = "$written" ] || fail "scripts/web --out into an empty folder: exit $code, wrote [$written]"

# What it refuses to write to, with the stand-ins (a refusal taken away fails at once): one
# line of its own, exit status 1, what was there as it was. A folder holding files that --out
# did not write; a file; places it cannot make or write in (no line of mkdir's or mktemp's).
mkdir -p "$OUT/theirs/notes"
echo mine >"$OUT/theirs/notes.txt"
echo keep >"$OUT/a-file"
while IFS='|' read -r target said; do
    run_stubbed --out "$target"
    if [ "$code" -ne 1 ] || [ -s "$OUT/stdout" ] || [ "$(wc -l <"$OUT/stderr")" -ne 1 ] ||
        ! grep -q "^scripts/web: $said" "$OUT/stderr"; then
        fail "scripts/web --out $target: exit $code, not 1 with one line 'scripts/web: $said': $(cat "$OUT/stdout" "$OUT/stderr")"
    fi
done <<END
$OUT/theirs|$OUT/theirs holds files that scripts/web --out did not write
$OUT/a-file|$OUT/a-file is not a folder
/proc/nope|cannot write in /proc
/proc/nope/deeper|cannot make the folder /proc/nope
END
[ "$(cd "$OUT/theirs" && ls -A | tr '\n' ' ')" = "notes notes.txt " ] && [ "$(cat "$OUT/theirs/notes.txt")" = mine ] ||
    fail "scripts/web --out changed a folder it refused: $(ls -A "$OUT/theirs")"
[ "$(cat "$OUT/a-file")" = keep ] || fail "scripts/web --out changed the file it refused"
ls -a "$OUT" /proc | grep -q '^\.web-out' && fail "scripts/web --out left a staging folder behind"

if [ $failures -ne 0 ]; then
    echo "web command: $failures failure(s)"
    exit 1
fi
echo "web command: all passed"
