# Shared by the whole-process tests: private user folders, starting the host, reading its traces.
set -euo pipefail
bin=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ktav-e2e.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{home,config,data,cache,runtime,tmp}
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
export TAV_DEBUG_OUTPUT="$scratch/debug.txt"
export QT_QPA_PLATFORM=xcb
# The host reaches no session bus and starts none: without an address the bus library forks a bus
# launcher from the toolkit's own thread, a child that can hang under the sanitizers.
export DBUS_SESSION_BUS_ADDRESS=disabled:
log="$XDG_DATA_HOME/Harlwick/log.txt"
record="$XDG_CONFIG_HOME/Harlwick/plugins.conf"


fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

# Starts the host in the background with the module's arguments; sets $started to its pid.
start_host() {
    "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop "$@" &
    started=$!
    pids+=("$started")
}

# Starts the search service over the folder $1, its output in $scratch/server.log; sets $service
# to its pid.
start_service() {
    TARVOSEEK_ROOTS="$1" "$bin/tarvoseekserver" >"$scratch/server.log" 2>&1 &
    service=$!
    pids+=("$service")
}

alive() { kill -0 "$1" 2>/dev/null; }

# The managed windows from the top of the window order down. A window manager puts each window into
# a frame of its own, so the order is read from its list rather than from the root's children.
stacking() {
    if [ "${TAV_E2E_WM:-none}" = none ]; then
        xwininfo -root -children | awk '/^ +0x/ {print $1}'
    else
        xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tac
    fi
}
window_hex() { printf '0x%x' "$1"; }

# Waits up to $2 seconds (default 30) for a command to succeed. A start of the whole program built
# with the sanitizers, on a machine busy with the rest of the suite, can take more than ten.
wait_for() {
    local deadline=$((SECONDS + ${2:-30}))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Files are opened by a recorder that appends each path to $opened and exits with $1 (default 0);
# without a session bus the file manager's folder is opened through it too.
opened="$scratch/opened.txt"
record_opener() {
    cat >"$scratch/opener" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >> '$opened'
exit ${1:-0}
SCRIPT
    chmod +x "$scratch/opener"
    export TAV_SHELL_OPEN="$scratch/opener"
}

start_lines() { grep -c 'cmdNotify: StartFrom:' "$log" 2>/dev/null || true; }

# Whether the search for the whole keyword $1 reported $2 rows in the debug output: a pause in the
# typing on a busy machine may search a part of it first, whose rows the whole keyword's search then
# replaces.
rows_of() {
    awk -v keyword="searchText: $1" -v rows="Local search result count: $2" '
        /searchText: / { current = substr($0, length($0) - length(keyword) + 1) == keyword; shown = 0 }
        current && substr($0, length($0) - length(rows) + 1) == rows { shown = 1 }
        END { exit !shown }' "$TAV_DEBUG_OUTPUT"
}

# Types a keyword into the search field of window $1 until the command $3 succeeds. The service may
# still be indexing, so the search is typed again, up to five times. The keys of an attempt may still
# be on their way to a busy program when the search of an earlier one meets the condition, and would
# then search again: the condition counts only once the keyword typed in this attempt was searched.
search_until() {
    local window=$1 keyword=$2 condition=$3 attempt searched
    for attempt in 1 2 3 4 5; do
        searched=$(searches_of "$keyword")
        xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        xdotool key --clearmodifiers ctrl+a BackSpace
        xdotool type --delay 30 "$keyword"
        if wait_for '[ "$(searches_of "$keyword")" -gt "$searched" ] && eval "$condition"' 5; then return 0; fi
    done
    return 1
}
# How many times the keyword $1 was searched.
searches_of() { grep -c -- "searchText: $1\$" "$TAV_DEBUG_OUTPUT" 2>/dev/null || true; }

# With TAV_E2E_WM=openbox the display gets a window manager that owns Alt+F4 and the window order,
# as on a user's desktop. Its configuration is the system's default one.
if [ "${TAV_E2E_WM:-none}" = openbox ]; then
    openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
        || fail "openbox manages the display: $(cat "$scratch/openbox.log")"
fi
