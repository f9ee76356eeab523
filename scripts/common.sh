# Shared by the scripts: packages, builds, a private X display, and Wine programs run with
# their own prefix and server, pinned to processors. Sourced, not run.

# The checkout: the folder above the script, unless the script that sources this file, as
# the end-to-end tests do from further down, names it first.
HOLBRIX_ROOT=${HOLBRIX_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
# The script's name, which opens each line it prints about what went wrong.
HOLBRIX_SCRIPT=scripts/$(basename "$0")

# refuse MESSAGE: one line on standard error saying what is wrong with the command line or the
# environment, and exit status 2.
refuse() {
    echo "$HOLBRIX_SCRIPT: $*" >&2
    exit 2
}

# The jobs of every build and ctest run: HOLBRIX_JOBS from the environment when set, else one
# for each processor.
if [ -n "${HOLBRIX_JOBS:-}" ]; then
    case $HOLBRIX_JOBS in
    *[!0-9]* | 0* | ?????*) refuse "HOLBRIX_JOBS takes a whole number of jobs from 1 to 9999, not '$HOLBRIX_JOBS'" ;;
    esac
else
    HOLBRIX_JOBS=$(nproc 2>/dev/null || echo 2)
fi
. "$HOLBRIX_ROOT/scripts/wine-env.sh"

HOLBRIX_PACKAGES="cmake make g++ clang pkg-config libgtest-dev libbenchmark-dev libpng-dev libssl-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine64 xvfb xauth x11-utils x11-apps xdotool imagemagick openbox wmctrl ffmpeg icoutils zip unzip
    lld-14 llvm-14 nodejs chromium firefox-esr webkit2gtk-driver"
# npm comes with some builds of nodejs (NodeSource's conflicts with Debian's npm package).
command -v npm >/dev/null 2>&1 || HOLBRIX_PACKAGES="$HOLBRIX_PACKAGES npm"

# Installs whatever of the packages is missing (as root, with apt-get).
install_packages() {
    missing=""
    for package in $HOLBRIX_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    echo "installing:$missing"
    if [ "$(id -u)" -ne 0 ]; then
        sudo=sudo
    else
        sudo=
    fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

# The npm packages that drive Chromium and Firefox (tools/web/package-lock.json pins them),
# installed with npm ci into tools/web/node_modules when they are missing or the lock file
# changed.
HOLBRIX_WEB_TOOLS="$HOLBRIX_ROOT/tools/web"
# When a screenshot of each scene is taken, in seconds after the run began: one in the middle
# of each (the scenes change at 15 s and 30 s, the run ends at 50 s).
HOLBRIX_SCENE_SECONDS="5 20 40"
HOLBRIX_CHROMIUM=${HOLBRIX_CHROMIUM:-/usr/lib/chromium/chromium}
install_node_packages() {
    stamp="$HOLBRIX_WEB_TOOLS/node_modules/.holbrix-lock"
    if cmp -s "$HOLBRIX_WEB_TOOLS/package-lock.json" "$stamp"; then
        return 0
    fi
    echo "installing the npm packages of tools/web (npm ci)"
    (cd "$HOLBRIX_WEB_TOOLS" && npm ci --no-audit --no-fund --loglevel=error >&2) || return 1
    cp "$HOLBRIX_WEB_TOOLS/package-lock.json" "$stamp"
}

# configure_and_build PRESET [TARGET...]: configures the preset and builds the targets (all
# when none are named) with $HOLBRIX_JOBS jobs.
configure_and_build() {
    preset=$1
    shift
    cmake --preset "$preset" -S "$HOLBRIX_ROOT" >/dev/null || return 1
    if [ $# -gt 0 ]; then
        for target in "$@"; do
            cmake --build "$HOLBRIX_ROOT/build/$preset" -j "$HOLBRIX_JOBS" --target "$target" || return 1
        done
    else
        cmake --build "$HOLBRIX_ROOT/build/$preset" -j "$HOLBRIX_JOBS"
    fi
}

# quiet_build PRESET [TARGET...]: configure_and_build with its lines kept back, shown on
# standard error only when it fails.
quiet_build() {
    build_log=$(mktemp 2>/dev/null) || {
        echo "$HOLBRIX_SCRIPT: cannot make a temporary file for the build's messages" >&2
        return 1
    }
    build_status=0
    configure_and_build "$@" >"$build_log" 2>&1 || build_status=$?
    [ "$build_status" -eq 0 ] || cat "$build_log" >&2
    rm -f "$build_log"
    return "$build_status"
}

# Starts Xvfb on a free display of 1920x1080, exports DISPLAY and sets XVFB_PID.
start_private_display() {
    number=90
    while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
        number=$((number + 1))
    done
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$number"
    tries=0
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start on $DISPLAY" >&2
            return 1
        fi
        sleep 0.1
    done
}

stop_private_display() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# The processors this shell may use, one number per line.
usable_processors() {
    taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r low high; do
        seq "$low" "${high:-$low}"
    done
}

# source_value NAME FILE EXPRESSION: prints what the sed EXPRESSION takes from FILE (below
# the checkout), the source that defines NAME; fails, saying so, when it takes nothing.
source_value() {
    value=$(sed -n "$3" "$HOLBRIX_ROOT/$2")
    if [ -z "$value" ]; then
        echo "scripts: $1 in $2 not found" >&2
        return 1
    fi
    echo "$value"
}

# Sets worker_count and worker_name from the sources that define them: the renderer's
# workers and the name each gives its thread.
read_renderer_threads() {
    worker_count=$(source_value RENDERER_WORKER_COUNT render/frame_sizes.h \
        's/^constexpr uint64_t RENDERER_WORKER_COUNT = \([0-9][0-9]*\);.*/\1/p') || return 1
    worker_name=$(source_value WORKER_NAME jobs/worker.cpp \
        's/^static const char WORKER_NAME\[\] = "\([^"]*\)";$/\1/p') || return 1
}

# Sets window_class and window_title from platform/window_registry.h: the class of the
# demo's window and its title.
read_window_names() {
    window_class=$(source_value ENGINE_WINDOW_CLASS platform/window_registry.h \
        's/^inline constexpr wchar_t ENGINE_WINDOW_CLASS\[\] = L"\([^"]*\)";$/\1/p') || return 1
    window_title=$(source_value WINDOW_TITLE platform/window_registry.h \
        's/^constexpr const char\* WINDOW_TITLE = "\([^"]*\)";$/\1/p') || return 1
}

# Under Wine every wait and event of the renderer is a request to the Wine server, and Linux
# may queue a woken worker behind a busy thread for a whole time slice (about 3 ms), which
# Windows does not do. So where there are more processors than the renderer has threads
# (its workers and the main thread: eight with seven workers), the server gets one of its
# own and each of the threads another.
# plan_processors PROCESSORS PIN: from the processors (one number per line) and PIN (yes to
# pin where there are enough), sets server_processors and program_processors (taskset lists:
# the process may use every processor but the server's) and thread_processors (the ones
# the threads are pinned to, main thread first; empty when they are not).
plan_processors() {
    read_renderer_threads || return 1
    count=$(echo "$1" | wc -l)
    threads=$((worker_count + 1))
    if [ "$2" = yes ] && [ "$count" -gt "$threads" ]; then
        server_processors=$(echo "$1" | tail -n 1)
        program_processors=$(echo "$1" | head -n $((count - 1)) | paste -sd, -)
        thread_processors=$(echo "$1" | head -n "$threads")
    else
        server_processors=$(echo "$1" | paste -sd, -)
        program_processors=$server_processors
        thread_processors=""
    fi
}

# use_wine_prefix PREFIX: exports the prefix and Wine's environment for what follows.
use_wine_prefix() {
    export WINEPREFIX="$1" WINEDEBUG="$HOLBRIX_WINEDEBUG" WINEDLLOVERRIDES="$HOLBRIX_WINEDLLOVERRIDES"
}

# prepare_wine_prefix LOG: makes $WINEPREFIX, or updates it after Wine itself was updated,
# and waits until Wine is done with it, in one line saying so and how long it took; Wine's
# messages go to LOG. Otherwise the first program started there spends its first seconds
# behind Wine's "configuration is being updated" dialog. Nothing to do in a current prefix.
# No server may stay running for the prefix meanwhile: the one found there is ended.
prepare_wine_prefix() {
    stamp=$(cat "$WINEPREFIX/.update-timestamp" 2>/dev/null | tr -dc 0-9)
    if [ -f "$WINEPREFIX/system.reg" ] && [ "$stamp" = "$(stat -c %Y "$HOLBRIX_WINE_INF" 2>/dev/null)" ]; then
        return 0
    fi
    if [ -f "$WINEPREFIX/system.reg" ]; then
        printf 'updating the Wine prefix %s (Wine was updated)... ' "${WINEPREFIX#"$HOLBRIX_ROOT"/}"
        mode=-u
    else
        printf 'making the Wine prefix %s (first run only)... ' "${WINEPREFIX#"$HOLBRIX_ROOT"/}"
        mode=-i
    fi
    stop_wine_server
    prepared_at=$(date +%s)
    mkdir -p "$WINEPREFIX"
    if ! timeout 120 "$HOLBRIX_WINE_LOADER" wineboot.exe $mode </dev/null >>"$1" 2>&1 ||
        ! timeout 120 "$HOLBRIX_WINE_SERVER" -w </dev/null >>"$1" 2>&1; then
        echo "failed"
        return 1
    fi
    echo "$(( $(date +%s) - prepared_at )) s"
}

# start_wine_server: starts a server for $WINEPREFIX on $server_processors that stays until
# stop_wine_server, ending one that still runs there first.
start_wine_server() {
    stop_wine_server
    taskset -c "$server_processors" "$HOLBRIX_WINE_SERVER" -p </dev/null >/dev/null 2>&1
}

stop_wine_server() {
    "$HOLBRIX_WINE_SERVER" -k </dev/null >/dev/null 2>&1 || true
}

# start_wine_program EXE OUT ERR: starts EXE under Wine in the background on
# $program_processors, its standard output and error appended to the files OUT and ERR (which
# may be one), pins its threads to $thread_processors when there are any, and sets
# wine_pid.
start_wine_program() {
    taskset -c "$program_processors" "$HOLBRIX_WINE_LOADER" "$1" </dev/null >>"$2" 2>>"$3" &
    wine_pid=$!
    if [ -n "$thread_processors" ]; then
        pin_renderer_threads "$wine_pid" $thread_processors
    fi
}

# pin_renderer_threads PID PROCESSOR...: in the background, once the process has its
# $worker_count threads named $worker_name, moves its main thread to the first processor and
# each worker to one of the next. Says so on standard error when they are not there after
# 20 s (they start within a second or two); quiet when the process ends first.
pin_renderer_threads() {
    (
        pid=$1
        shift
        deadline=$(( $(date +%s) + 20 ))
        while [ "$(grep -lx "$worker_name" /proc/"$pid"/task/*/comm 2>/dev/null | wc -l)" -lt "$worker_count" ]; do
            [ -d "/proc/$pid" ] || exit 0
            if [ "$(date +%s)" -ge "$deadline" ]; then
                echo "scripts: no $worker_count threads named \"$worker_name\" in process $pid after 20 s: not pinned" >&2
                exit 0
            fi
            sleep 0.01
        done
        taskset -pc "$1" "$pid" >/dev/null 2>&1
        shift
        for comm in /proc/"$pid"/task/*/comm; do
            [ $# -gt 0 ] || break
            [ "$(cat "$comm" 2>/dev/null)" = "$worker_name" ] || continue
            tid=$(basename "$(dirname "$comm")")
            taskset -pc "$1" "$tid" >/dev/null 2>&1
            shift
        done
    ) &
}
