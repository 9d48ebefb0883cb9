#!/usr/bin/env bash
# Where the module's start goes: samples the start of tavhost (and of the bare Qt window for
# comparison) with perf, from exec to the MapNotify of "TAV Search", and splits the CPU time into
# the start's phases and the kinds of work in each (bench/startup/phases.py).
#   bench/startuptrace.sh [RUNS]      (needs a built tree; RUNS traced starts of each, default 5)
# Sampling slows the start down (the unwinding copies the stack at every sample): compare shares and
# the phases between themselves, take bench/startup.sh for the real figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
runs=${1:-5}
command -v perf >/dev/null || { echo "needs perf: apt-get install linux-perf" >&2; exit 1; }
source "$top/bench/startup/tools.sh"
prepare_bench

trace() { # NAME COMMAND...: one traced start, its perf text and MapNotify time appended to $scratch/NAME.runs
    local name=$1; shift
    local n=0
    [ -f "$scratch/$name.runs" ] && n=$(wc -l <"$scratch/$name.runs")
    local data="$scratch/$name.$n.data" line
    line=$("$scratch/mapwatch" -s 2 "TAV Search" 300 \
        perf record -q -k CLOCK_MONOTONIC -F 4000 --call-graph dwarf,16384 -o "$data" -- "$@" 2>/dev/null)
    perf script -i "$data" -F comm,tid,time,period,ip,sym,dso 2>/dev/null >"$data.txt"
    rm -f "$data"
    echo "$data.txt ${line##*mapped=}" >>"$scratch/$name.runs"
}

for run in $(seq "$runs"); do
    fresh_user "$scratch/user$run"
    trace module "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=bench
    trace bare "$scratch/barewindow"
done
echo "== the module (tavhost)"
python3 "$top/bench/startup/phases.py" tavhost $(cat "$scratch/module.runs")
echo
echo "== the bare window"
python3 "$top/bench/startup/phases.py" barewindow $(cat "$scratch/bare.runs")
