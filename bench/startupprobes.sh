#!/usr/bin/env bash
# When each step of the start happens, in wall-clock milliseconds from exec, for the module (tavhost)
# and the bare Qt window: kernel breakpoints (uprobes) on the entries and returns of the functions
# that begin and end the steps, recorded with perf across the whole machine, so that the helper
# threads' steps are on the same clock. They need no rebuild and cost a few microseconds a start,
# so the times are close to the real ones (bench/startup.sh), unlike a sampled trace's.
#   bench/startupprobes.sh [--bus] [RUNS]   (needs root, perf and a built tree; RUNS default 15)
# Prints the median time of each step's first hit, in the order they happen. A function the build
# does not have (another toolkit version) is left out with a warning.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
source "$top/bench/startup/tools.sh"
rerun_under_bus "$@"
[ "${1:-}" = --bus ] && shift
runs=${1:-15}
command -v perf >/dev/null || { echo "needs perf: apt-get install linux-perf" >&2; exit 1; }
prepare_bench

library() { # NAME: the path of a shared library the toolkit's programs load
    ldconfig -p | awk -v name="$1" '$1 == name && /x86-64/ {print $NF; exit}'
}
widgets=$(library libQt5Widgets.so.5)
gui=$(library libQt5Gui.so.5)
xcb=$(library libQt5XcbQpa.so.5)
shm=$(library libxcb-shm.so.0)
fontconfig=$(library libfontconfig.so.1)
module="$bin/ktavdesktop.so"
fonts="$bin/libtavos.so"

# STEP=BINARY:SYMBOL, a trailing %return for the function's return. The steps' names are the
# events' names, so they are short.
probes=(
    "bare_main=$scratch/barewindow:main"
    "host_main=$bin/tavhost:main"
    "entry=$module:EntryPoint"
    "app=$widgets:_ZN12QApplicationC2ERiPPci"
    "platform=$gui:_ZN22QGuiApplicationPrivate25createPlatformIntegrationEv"
    "platform_end=$gui:_ZN22QGuiApplicationPrivate25createPlatformIntegrationEv%return"
    "app_end=$widgets:_ZN12QApplicationC2ERiPPci%return"
    "font_config=$fontconfig:FcInit"
    "font_config_end=$fontconfig:FcInit%return"
    "font_fill=$gui:_ZN13QFontDatabaseC1Ev"
    "font_line=$fonts:_ZN5tavos12_GLOBAL__N_116fillFontDatabaseERK7QString"
    "font_fill_end=$fonts:_ZN5tavos12_GLOBAL__N_116fillFontDatabaseERK7QString%return"
    "window=$module:_ZN17KTavDesktopSearchC2EP7QWidget"
    "bar=$module:_ZN25KTavDesktopInactiveWidgetC2EP7QWidget"
    "header=$module:_ZN30KTavDesktopSearchContentWidgetC2EP7QWidget"
    "search_field=$widgets:_ZN9QLineEditC2EP7QWidget"
    "search_field_end=$widgets:_ZN9QLineEditC2EP7QWidget%return"
    "body=$module:_ZN27KTavDesktopSearchBodyWidgetC2EP7QWidget"
    "body_end=$module:_ZN27KTavDesktopSearchBodyWidgetC2EP7QWidget%return"
    "window_end=$module:_ZN17KTavDesktopSearchC2EP7QWidget%return"
    "show=$module:_ZN17KTavDesktopSearch16showSearchWindowEv"
    "native_show=$xcb:_ZN10QXcbWindow4showEv"
    "first_frame=$shm:xcb_shm_put_image"
    "window_icon=$widgets:_ZN7QWidget13setWindowIconERK5QIcon"
)
perf probe -q -d 'probe_*:*' 2>/dev/null || true
trap 'perf probe -q -d "probe_*:*" 2>/dev/null || true; end_bench' EXIT
for probe in "${probes[@]}"; do
    target=${probe#*=}
    perf probe -q -x "${target%%:*}" --no-demangle -a "${probe%%=*}=${target#*:}" 2>/dev/null \
        || echo "left out: ${probe%%=*} (${target#*:})" >&2
done

perf record -q -a -k CLOCK_MONOTONIC -e 'probe_*:*' -e sched:sched_process_exec -o "$scratch/perf.data" &
recorder=$!
sleep 1.5 # perf arms the breakpoints and starts recording
for run in $(seq "$runs"); do
    fresh_user "$scratch/user$run"
    echo "bare $("$scratch/mapwatch" "TAV Search" 300 "$scratch/barewindow" 2>/dev/null)" >>"$scratch/runs"
    echo "module $("$scratch/mapwatch" "TAV Search" 300 "$bin/tavhost" /tavcloudlaunch /run_app \
        /app_id=ktavdesktop /src=bench 2>/dev/null)" >>"$scratch/runs"
done
sleep 0.5
kill -INT $recorder
wait $recorder || true
perf script -i "$scratch/perf.data" -F comm,pid,tid,time,event 2>/dev/null >"$scratch/events"
bus="without a session bus"
[ -n "${TAV_BENCH_BUS:-}" ] && bus="under a session bus"
echo "runs: $runs of each, $bus"
python3 "$top/bench/startup/probes.py" "$scratch/runs" "$scratch/events"
