#!/usr/bin/env bash
# One instance per user session: later starts hand over their line to it and end.
source "$(dirname "$0")/lib.sh"
send() { "$bin/tavhost-send" "$@"; }
version=$(python3 - "$bin/ktavdesktop.so" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
i = data.index(b'TAV_FILEVERSION\0')
print('.'.join(str(v) for v in struct.unpack_from('<4H', data, i + 16)))
PY
)

start_host /src=first
first=$started
wait_for '[ "$(start_lines)" = 1 ]' || fail "first start logs its start source"
wait_for 'xdotool search --name "TAV Search" >/dev/null 2>&1' || fail "the search window is shown"
sleep 1
alive "$first" || fail "the first instance keeps running"
grep -q 'client\\running=true' "$record" || fail "the client record says running"
pass "first start keeps running with its window shown"

t0=$SECONDS
"$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=second || fail "second start exits 0"
[ $((SECONDS - t0)) -le 3 ] || fail "second start ends at once"
wait_for '[ "$(start_lines)" = 2 ]' || fail "the first instance receives the hand-over"
tail -n 1 "$log" | grep -q 'StartFrom: second$' || fail "the first instance logs the new start source"
sleep 0.5
[ "$(start_lines)" = 2 ] || fail "exactly one hand-over"
alive "$first" || fail "the first instance survives the hand-over"
pass "second start hands over exactly one message and ends"

"$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=plugin_ini || fail "plugin_ini exits 0"
grep -q "client\\\\latestPlg\\\\version=$version" "$record" || fail "plugin_ini writes the version"
grep -q 'client\\latestPlg\\path=.*ktavdesktop.so' "$record" || fail "plugin_ini writes the path"
[ "$(start_lines)" = 2 ] || fail "plugin_ini hands nothing over"
alive "$first" || fail "plugin_ini leaves the instance running"
pass "plugin_ini writes the record and ends while an instance runs"

[ "$(send --odd tavdesktop _TRANSMISSION_ 'tavdesktop_exit?='"$version")" = error ] || fail "odd request answered error"
[ "$(send tavdesktop OTHER 'tavdesktop_exit?='"$version")" = error ] || fail "wrong channel answered error"
[ "$(send tavdesktop _TRANSMISSION_ 'tavdesktop_exit?=0.0.0.0')" = handled ] || fail "other text answered handled"
[ "$(send tavdesktop _TRANSMISSION_ 'tavdesktop_exit')" = handled ] || fail "empty text answered handled"
sleep 0.5
alive "$first" || fail "bad or foreign exit messages change nothing"
# The send may wait far longer than a start of the sender takes on a busy machine: ending within a
# small part of that shows it did not wait for its time-out.
t0=$SECONDS
if send --timeout 120000 nobody_serves_this _TRANSMISSION_ x 2>/dev/null; then fail "send to nobody fails"; fi
[ $((SECONDS - t0)) -le 30 ] || fail "send to nobody fails at once"
# A peer that takes the connection and never answers: the send gives up after its time-out.
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1); c, _ = s.accept(); time.sleep(30)' \
    "$XDG_RUNTIME_DIR/harlwick/host-silent.sock" &
pids+=($!)
wait_for '[ -S "$XDG_RUNTIME_DIR/harlwick/host-silent.sock" ]' || fail "silent peer listens"
t0=$(date +%s%N)
if send --timeout 1500 silent _TRANSMISSION_ x 2>/dev/null; then fail "send to a silent peer fails"; fi
elapsed=$((($(date +%s%N) - t0) / 1000000))
[ "$elapsed" -ge 1400 ] && [ "$elapsed" -le 5000 ] || fail "a silent peer fails after the time-out ($elapsed ms)"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    if setpriv --reuid=65534 --regid=65534 --clear-groups "$bin/tavhost-send" tavdesktop _TRANSMISSION_ \
        "tavdesktop_exit?=$version" 2>/dev/null; then fail "a peer of another user is refused"; fi
    alive "$first" || fail "another user cannot end the instance"
fi
pass "malformed, foreign and unserved messages change nothing"

# The instance ends at once, so its answer may be lost with it; one that arrives says "handled".
answer=$(send tavdesktop _TRANSMISSION_ "tavdesktop_exit?=$version" 2>/dev/null || true)
[ -z "$answer" ] || [ "$answer" = handled ] || fail "exit answered handled ($answer)"
wait_for '! alive "$first"' || fail "exit with the version ends the instance"
grep -q 'client\\running=true' "$record" || fail "an ended instance leaves running=true"
pass "exit with the version ends the instance and leaves the record running"

before=$(start_lines)
batch=()
for i in $(seq 10); do start_host "/src=batch$i"; batch+=("$started"); done
count_running() {
    running=0
    for pid in "${batch[@]}"; do alive "$pid" && running=$((running + 1)); done
    [ "$running" -le 1 ]
}
# Starts that lose the race hand over (or find nobody listening yet) and end.
wait_for count_running || fail "ten simultaneous starts leave one instance ($running running)"
sleep 1
count_running
[ "$running" = 1 ] || fail "ten simultaneous starts leave exactly one instance ($running)"
wait_for '[ "$(start_lines)" -gt "$before" ]' || fail "the surviving instance started"
pass "ten simultaneous starts leave exactly one instance"

# Two starts 20 ms apart: the second may find the first not yet listening; it tries again until
# its line reaches the one instance.
for pid in "${batch[@]}"; do
    if alive "$pid"; then send tavdesktop _TRANSMISSION_ "tavdesktop_exit?=$version" >/dev/null || true; fi
done
none_running() {
    for pid in "${batch[@]}"; do if alive "$pid"; then return 1; fi; done
}
wait_for none_running || fail "the batch's instance ends"
# Either may win the mutex when the machine is busy; the other hands over and ends.
for round in 1 2 3; do
    start_host "/src=quick${round}a"
    quickA=$started
    sleep 0.02
    start_host "/src=quick${round}b"
    quickB=$started
    wait_for '! alive "$quickA" || ! alive "$quickB"' || fail "one of two quick starts ends (round $round)"
    wait_for '[ "$(grep -c "StartFrom: quick${round}[ab]$" "$log")" = 2 ]' \
        || fail "both quick starts' lines reach the instance (round $round): $(grep "StartFrom: quick$round" "$log")"
    survivor=$quickA
    alive "$survivor" || survivor=$quickB
    alive "$survivor" || fail "one quick start keeps running (round $round)"
    send tavdesktop _TRANSMISSION_ "tavdesktop_exit?=$version" >/dev/null 2>&1 || true
    wait_for '! alive "$survivor"' || fail "the quick instance ends (round $round)"
done
pass "two starts 20 ms apart both reach the one instance"
