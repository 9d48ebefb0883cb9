# Shared by the start-up benchmarks (bench/startup*.sh): the tools they build, the display they use,
# the session bus they may run under and a fresh user for each start.

# With --bus first among the arguments, runs the calling script again, without it, under a session
# bus of its own as on a desktop, with TAV_BENCH_BUS set.
rerun_under_bus() {
    [ "${1:-}" = --bus ] && [ -z "${TAV_BENCH_BUS:-}" ] || return 0
    shift
    command -v dbus-run-session >/dev/null || { echo "--bus needs dbus-run-session: apt-get install dbus-daemon" >&2; exit 1; }
    exec env TAV_BENCH_BUS=1 dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
}

# A scratch folder ($scratch, removed on exit by end_bench) with the tools built into it, and the
# display.
prepare_bench() {
    scratch=$(mktemp -d)
    xvfb=
    trap end_bench EXIT
    build_tools "$scratch"
    start_display
}

# Ends the display and removes the scratch folder.
end_bench() {
    [ -n "$xvfb" ] && kill $xvfb 2>/dev/null
    rm -rf "$scratch"
}

# Builds mapwatch and the bare window into DIR.
build_tools() {
    local dir=$1 src="$top/bench/startup"
    gcc -O2 -o "$dir/mapwatch" "$src/mapwatch.c" $(pkg-config --cflags --libs xcb)
    g++ -O2 -fPIC -std=c++17 -o "$dir/barewindow" "$src/barewindow.cpp" $(pkg-config --cflags --libs Qt5Widgets)
}

# An Xvfb of its own, with the platform settings tavhost gives its modules.
start_display() {
    local n
    for n in $(seq 140 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "Xvfb did not start" >&2
    exit 1
}

# Per-user folders of a first start, under DIR.
fresh_user() {
    local dir=$1
    mkdir -p "$dir"/{config,data,runtime,tmp}
    chmod 700 "$dir/runtime"
    export HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" \
           TMPDIR="$dir/tmp"
}
