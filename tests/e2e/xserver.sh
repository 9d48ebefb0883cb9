#!/usr/bin/env bash
# Runs a command under a private X server: the server picks a free display number itself, so runs
# side by side (and other users' servers) never share one, and only holders of its cookie connect.
#   xserver.sh WIDTHxHEIGHTxDEPTH command [arguments]
set -euo pipefail
screen=$1; shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/ktav-x.XXXXXX")
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    [ -z "$server" ] || wait "$server" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file, whatever display the entry names.
xauth -q -f "$dir/auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
exec 9>"$dir/display"
Xvfb -displayfd 9 -auth "$dir/auth" -nolisten tcp -noreset -screen 0 "$screen" >"$dir/server.log" 2>&1 &
server=$!
exec 9>&-
for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    sleep 0.1
done
number=$(tr -dc 0-9 <"$dir/display")
[ -n "$number" ] || { echo "xserver.sh: the X server did not start" >&2; exit 1; }
xauth -q -f "$dir/auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$number" XAUTHORITY="$dir/auth"
status=0
"$@" || status=$?
[ "$status" = 0 ] || sed 's/^/X server: /' "$dir/server.log" >&2
exit $status
