#!/usr/bin/env bash
# Time from starting tavhost to the search window shown, and the idle instance's resident memory.
#   bench/startup.sh [RUNS]      (needs a built tree: scripts/test or scripts/run first)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
runs=${1:-10}
scratch=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
display=:$((100 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
times=()
rss=()
for run in $(seq "$runs"); do
    dir="$scratch/$run"
    mkdir -p "$dir"/{config,data,runtime,tmp}
    chmod 700 "$dir/runtime"
    export HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" \
           TMPDIR="$dir/tmp"
    start=$(date +%s%N)
    "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=bench &
    pid=$!
    # xdotool's own --sync polls twice a second; poll finer.
    until xdotool search --onlyvisible --name "TAV Search" >/dev/null 2>&1; do sleep 0.005; done
    shown=$(date +%s%N)
    times+=($(( (shown - start) / 1000000 )))
    sleep 3
    rss+=($(awk '/VmRSS/ {print $2}' "/proc/$pid/status"))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "runs: $runs"
echo "start to window shown: median $(median "${times[@]}") ms (all: ${times[*]})"
echo "idle resident memory: median $(median "${rss[@]}") KiB (all: ${rss[*]})"
