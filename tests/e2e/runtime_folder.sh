#!/usr/bin/env bash
# Without XDG_RUNTIME_DIR the runtime folder lies in the shared temporary folder, where another user
# may make it first. The user's processes then meet in a private folder of their own: starts still
# keep one instance and the search service still answers.
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    pass "skipped: making the folder as another user needs root and setpriv"
    exit 0
fi
other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

unset XDG_RUNTIME_DIR
chmod 1777 "$TMPDIR"
chmod o+x "$scratch"
taken="$TMPDIR/harlwick-$(id -u)"
other mkdir -m 0777 "$taken"
other touch "$taken/__#_TAVDESKTOP_APP_INSTANCE_KEY_#__.mutex" "$taken/tarvoseek.lock"
[ "$(stat -c %u "$taken")" = 65534 ] || fail "another user made the folder first"
private="$XDG_CACHE_HOME/harlwick-runtime"

tree="$scratch/tree"
mkdir -p "$tree"
for f in walrus_notes.txt walrus_plan.odt; do echo x >"$tree/$f"; done
start_service "$tree"
wait_for '[ -S "$private/tarvoseek.sock" ]' || fail "the service listens in the private folder ($(cat "$scratch/server.log"))"
alive "$service" || fail "the service keeps running"
[ "$(stat -c '%u %a' "$private")" = "0 700" ] || fail "the private folder is the user's own, 0700"
pass "the service serves from a private folder of the user"

start_host /src=first
first=$started
wait_for '[ "$(start_lines)" = 1 ]' || fail "the first start starts"
wait_for 'xdotool search --name "TAV Search" >/dev/null 2>&1' || fail "the search window is shown"
for i in 2 3; do
    "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop "/src=again$i" || fail "start $i exits 0"
    wait_for "[ \"\$(start_lines)\" = $i ]" || fail "start $i hands over to the first"
done
alive "$first" || fail "the first instance keeps running"
[ -S "$private/host-tavdesktop.sock" ] || fail "the host channel listens in the private folder"
[ "$(find "$taken" -mindepth 1 | wc -l)" = 2 ] || fail "nothing is made in the other user's folder"
pass "three starts keep one instance, the later ones hand over"

window=$(xdotool search --name "TAV Search" | head -n 1)
search_until "$window" walrus 'grep -q "Local search result count: 2" "$TAV_DEBUG_OUTPUT"' \
    || fail "a search is answered by the service"
pass "the search service answers the module"
