#!/usr/bin/env bash
# The program on a user's desktop session: the end of the session, a window manager's close
# request, a start without a display and a quiet debug output.
source "$(dirname "$0")/lib.sh"
settings="$XDG_CONFIG_HOME/Harlwick/Reduzi.conf"
history() { grep -o 'searchRecord\\[0-9]*=.*' "$settings" 2>/dev/null | sed 's/^searchRecord\\//'; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

tree="$scratch/tree"
mkdir -p "$tree"
echo x >"$tree/quarterly.txt"
start_service "$tree"

# Starts the host and waits for its page; sets $window.
open_page() {
    start_host "$@"
    wait_for 'xdotool search --name "TAV Search" >/dev/null 2>&1' || fail "the search window is shown"
    window=$(xdotool search --name "TAV Search" | head -n 1)
    wait_for 'viewable "$window"' || fail "the page is viewable"
}
# Types a keyword into the page and records it with Enter.
enter_keyword() {
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$1"
    xdotool key Return
}

if env -u DISPLAY "$bin/tavhost" /tavcloudlaunch /run_app /app_id=ktavdesktop >"$scratch/out" 2>"$scratch/err"; then
    fail "a start without a display fails"
else
    code=$?
fi
[ "$code" = 1 ] || fail "a start without a display ends with 1 ($code): $(cat "$scratch/err")"
[ "$(wc -l <"$scratch/err")" = 1 ] && grep -q '^tavhost: no display could be opened (DISPLAY is not set)$' "$scratch/err" \
    || fail "one line names the display variable: $(cat "$scratch/err")"
pass "a start without a display ends with 1 and one line naming DISPLAY"

# The debugger output stays silent without TAV_DEBUG_OUTPUT, toolkit messages included.
TAV_DEBUG_OUTPUT= open_page /src=quiet 2>"$scratch/quiet.err"
first=$started
enter_keyword quarterly
wait_for '[ "$(history | head -n 1)" = "1=quarterly" ]' || fail "the keyword is stored right after Enter: $(history)"
pass "the keyword is stored right after its Enter"

# The window manager's Alt+F4 (or, without one, the key itself) leaves the page open.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# Alt is held as a hand holds it, past the moment the window manager's request arrives.
xdotool keydown alt key F4
sleep 0.5
xdotool keyup alt
sleep 0.5
viewable "$window" || fail "Alt+F4 leaves the page viewable"
alive "$first" || fail "Alt+F4 leaves the process running"
pass "Alt+F4 on the page leaves it viewable"

kill -TERM "$first"
wait_for '! alive "$first"' || fail "SIGTERM ends the process"
wait "$first" && code=0 || code=$?
[ "$code" = 0 ] || fail "SIGTERM ends the process in order ($code)"
[ ! -s "$scratch/quiet.err" ] || fail "nothing is printed without TAV_DEBUG_OUTPUT: $(head -n 3 "$scratch/quiet.err")"
grep -q 'client\\running=false' "$record" || fail "the orderly end marks the client record not running"
pass "SIGTERM ends the process in order, silently"

# A keyword entered, then the process killed hard as soon as the keyword is stored: both keywords
# survive a restart.
TAV_DEBUG_OUTPUT=stderr open_page /src=restart 2>"$scratch/loud.err"
wait_for 'grep -q "Unknown property" "$scratch/loud.err"' || fail "TAV_DEBUG_OUTPUT=stderr shows the toolkit's messages"
enter_keyword budget
wait_for '[ "$(history | tr "\n" " ")" = "1=budget 2=quarterly " ]' || fail "the keyword is stored after Enter: $(history)"
kill -9 "$started"
wait_for '! alive "$started"' || fail "kill -9 ends the process"
open_page /src=after_kill
[ "$(history | tr '\n' ' ')" = "1=budget 2=quarterly " ] || fail "both keywords survive: $(history | tr '\n' ' ')"
# The restarted instance holds them as its history: a new keyword goes in front of both.
enter_keyword forecast
wait_for '[ "$(history | tr "\n" " ")" = "1=forecast 2=budget 3=quarterly " ]' \
    || fail "the restart's history holds both keywords: $(history | tr '\n' ' ')"
pass "keywords stored before SIGTERM and right before kill -9 are in the history after a restart"
kill -TERM "$started"
wait_for '! alive "$started"' || fail "SIGTERM ends the restarted process"

# The loss of the display ends the process through the same quit-time saves.
exec 7>"$scratch/display"
Xvfb -displayfd 7 -screen 0 1024x768x24 >"$scratch/xvfb.log" 2>&1 &
server=$!
pids+=("$server")
wait_for '[ -s "$scratch/display" ]' || fail "a second X server starts"
sed -i '/defaultWidth/d' "$settings"
# The toolkit ends such a process with exit() from inside its loop, so nothing is torn down and a
# leak checker of a sanitized build would report the whole application.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" DISPLAY=":$(cat "$scratch/display")" start_host /src=display_loss
lost=$started
wait_for 'grep -q "client\\\\running=true" "$record"' || fail "the host starts on the second display"
# The width is saved by the window, which a slow start may not have built yet.
wait_for 'DISPLAY=":$(cat "$scratch/display")" xdotool search --name "TAV Search" >/dev/null 2>&1' \
    || fail "the search window is shown on the second display"
kill "$server"
wait_for '! alive "$lost"' || fail "the loss of the display ends the process"
# The toolkit's own exit status, not an abort on threads of the start left unjoined.
status=0
wait "$lost" || status=$?
[ "$status" = 1 ] || fail "the loss of the display ends the process with status 1: $status"
[ "$(grep -c 'defaultWidth=' "$settings")" = 1 ] || fail "the bar width is stored at the end: $(cat "$settings")"
pass "the loss of the display runs the quit-time saves"
