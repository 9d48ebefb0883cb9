#!/usr/bin/env bash
# Start-up time and idle memory of the module against a bare Qt 5 window, in one run.
#   bench/startup.sh [--bus] [RUNS]   (needs a built tree: scripts/test or scripts/run first; RUNS default 11)
# Each run starts, in turn, the bare frameless QWidget built here and tavhost with the module, each
# on a first start (fresh user folders), with QT_XCB_GL_INTEGRATION=none as tavhost sets it, and
# measures the process start to the MapNotify of the window "TAV Search" and, 3 s after the
# mapping, the proportional set size (also the private, the resident and the private dirty size).
# It prints the medians and their ratios to the bare window's. The CPU time is that of the threads
# alive at the mapping, from the scheduler's count: a thread that has ended by then is not in it.
# The machine's load average is printed too: timings on a busy machine are noisy, and PSS and the
# private size depend on what other processes map the same libraries at the time; the private dirty
# size (heap and written pages) does not.
# With --bus both run under a session bus of their own, as on a desktop; without one, Qt's
# accessibility bridge has D-Bus start a bus (dbus-launch, some 10 ms), which the module begins on a
# thread as it starts and the bare window, having no text, only after its mapping. The launcher
# keeps that bus on the display, where the module's later starts find it without the launcher.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
source "$top/bench/startup/tools.sh"
rerun_under_bus "$@"
[ "${1:-}" = --bus ] && shift
runs=${1:-11}
prepare_bench

measure() { # NAME COMMAND...: one start, its figures appended to $scratch/NAME
    local name=$1; shift
    local line
    line=$("$scratch/mapwatch" "TAV Search" 3000 "$@" 2>/dev/null) || { echo "$name: no window ($line)" >&2; return; }
    echo "$line" >>"$scratch/$name"
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
for run in $(seq "$runs"); do
    fresh_user "$scratch/user$run"
    if [ $((run % 2)) -eq 1 ]; then
        measure bare "$scratch/barewindow"
        measure module "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=bench
    else
        measure module "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=bench
        measure bare "$scratch/barewindow"
    fi
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

python3 - "$scratch/bare" "$scratch/module" "$load_before" "$load_after" "${TAV_BENCH_BUS:-}" <<'PY'
import statistics, sys
def read(path):
    rows = [dict(kv.split("=") for kv in line.split()) for line in open(path)]
    return {k: [float(r[k]) for r in rows] for k in rows[0]}
bare, module = read(sys.argv[1]), read(sys.argv[2])
bus = "under a session bus" if len(sys.argv) > 5 and sys.argv[5] else "without a session bus"
print(f"runs: {len(module['map_ms'])} of each, alternating, {bus}; load average {sys.argv[3]} before, {sys.argv[4]} after")
for key, label, unit in [("map_ms", "start to window mapped", "ms"), ("cpu_ms", "CPU time until mapped", "ms"),
                         ("pss_kib", "idle PSS 3 s after mapping", "KiB"),
                         ("uss_kib", "idle private memory (USS)", "KiB"), ("rss_kib", "idle resident (RSS)", "KiB"),
                         ("dirty_kib", "idle private dirty", "KiB")]:
    b, m = statistics.median(bare[key]), statistics.median(module[key])
    print(f"{label:28s} module {m:8.1f} {unit:3s} bare {b:8.1f} {unit:3s} ratio {m / b:4.2f}"
          f"   (module {min(module[key]):.0f}..{max(module[key]):.0f}, bare {min(bare[key]):.0f}..{max(bare[key]):.0f})")
PY
