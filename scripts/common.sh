# Shared by the scripts: package installation, builds and a private X display.
# Sourced, not run.

HOLBRIX_ROOT=$(cd "$(dirname "$0")/.." && pwd)
HOLBRIX_JOBS=$(nproc 2>/dev/null || echo 2)

HOLBRIX_PACKAGES="cmake make g++ pkg-config libgtest-dev libbenchmark-dev libpng-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine64 xvfb xauth x11-utils x11-apps xdotool imagemagick ffmpeg"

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

# configure_and_build PRESET [TARGET...]
configure_and_build() {
    preset=$1
    shift
    cmake --preset "$preset" -S "$HOLBRIX_ROOT" >/dev/null
    if [ $# -gt 0 ]; then
        for target in "$@"; do
            cmake --build "$HOLBRIX_ROOT/build/$preset" -j "$HOLBRIX_JOBS" --target "$target"
        done
    else
        cmake --build "$HOLBRIX_ROOT/build/$preset" -j "$HOLBRIX_JOBS"
    fi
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

# Under Wine every wait and event of the demo is a request to the Wine server, and Linux may
# queue a woken worker behind a busy thread for a whole time slice (about 3 ms), which
# Windows does not do. So with nine processors or more the server gets one of its own and
# each of the demo's eight threads another.
# plan_processors PROCESSORS PIN: from the processors (one number per line) and PIN (yes to
# pin where there are enough), sets server_processors and demo_processors (taskset lists:
# the process may use every processor but the server's) and thread_processors (the eight
# the threads are pinned to; empty when they are not).
plan_processors() {
    count=$(echo "$1" | wc -l)
    if [ "$2" = yes ] && [ "$count" -ge 9 ]; then
        server_processors=$(echo "$1" | tail -n 1)
        demo_processors=$(echo "$1" | head -n $((count - 1)) | paste -sd, -)
        thread_processors=$(echo "$1" | head -n 8)
    else
        server_processors=$(echo "$1" | paste -sd, -)
        demo_processors=$server_processors
        thread_processors=""
    fi
}

# start_wine_server: starts a server for $WINEPREFIX on $server_processors that stays until
# stop_wine_server, ending one that still runs there first.
start_wine_server() {
    stop_wine_server
    taskset -c "$server_processors" /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
}

# start_demo_process EXE: starts EXE under Wine in the background on $demo_processors,
# pins its threads to $thread_processors when there are any, and sets demo_process.
start_demo_process() {
    taskset -c "$demo_processors" /usr/lib/wine/wine64 "$1" &
    demo_process=$!
    if [ -n "$thread_processors" ]; then
        pin_demo_threads "$demo_process" $thread_processors
    fi
}

stop_wine_server() {
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
}

# pin_demo_threads PID PROCESSOR...: in the background, once the process has its seven
# threads named "worker", moves its main thread to the first processor and each worker to
# one of the next seven. Gives up quietly when the process ends first or after 60 s.
pin_demo_threads() {
    (
        pid=$1
        shift
        tries=0
        while [ "$(grep -lx worker /proc/"$pid"/task/*/comm 2>/dev/null | wc -l)" -lt 7 ]; do
            tries=$((tries + 1))
            if [ $tries -gt 6000 ] || [ ! -d "/proc/$pid" ]; then
                exit 0
            fi
            sleep 0.01
        done
        taskset -pc "$1" "$pid" >/dev/null 2>&1
        shift
        for comm in /proc/"$pid"/task/*/comm; do
            [ $# -gt 0 ] || break
            [ "$(cat "$comm" 2>/dev/null)" = worker ] || continue
            tid=$(basename "$(dirname "$comm")")
            taskset -pc "$1" "$tid" >/dev/null 2>&1
            shift
        done
    ) &
}
