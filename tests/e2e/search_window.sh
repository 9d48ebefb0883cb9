#!/usr/bin/env bash
# The search page as its user meets it: typing searches the local files through the service, the
# window shows the hits, Enter records the keyword and Esc collapses the page into the bar.
source "$(dirname "$0")/lib.sh"
telemetry="$XDG_DATA_HOME/Harlwick/telemetry.jsonl"
debug="$TAV_DEBUG_OUTPUT"
actions() { grep -o '"action":"[a-z_]*"' "$telemetry" 2>/dev/null | cut -d'"' -f4; }
has_action() { actions | grep -qx "$1"; }

tree="$scratch/tree"
mkdir -p "$tree/docs" "$tree/pics"
for f in report_2024.docx report_final.docx budget_report.pdf notes.txt; do echo x >"$tree/docs/$f"; done
echo x >"$tree/pics/report_photo.png"
start_service "$tree"

start_host /src=e2e
wait_for 'xdotool search --name "TAV Search" >/dev/null 2>&1' || fail "the search window is shown"
window=$(xdotool search --name "TAV Search" | head -n 1)
wait_for 'has_action searching_page_show' || fail "the page opening is posted"
has_action app_open || fail "the window's building is posted"
# Handed over once the first frame is drawn.
wait_for 'xprop -id "$window" _NET_WM_ICON | grep -q "Icon (16 x 16)"' || fail "the window has its icon"
pass "the search page opens at start, with the window's icon"
# The font configuration is read ahead of the first text on a thread of its own; it must still be
# the base library's, which maps the interface font to its look-alike.
grep -q 'LiberationSans' "/proc/$started/maps" || fail "the window's text is set in the configured look-alike font"
pass "the window's interface font is the configured look-alike"

search_until "$window" report 'grep -q "Local search result count: [1-9]" "$debug"' \
    || fail "typing a keyword searches the service and rows arrive"
grep -q 'count: 4$' "$debug" || fail "the service reports the four matching files"
pass "typing searches the local files and the hits arrive"

# The page was centred on its header alone; grown by the result area, it still ends on the screen.
bottom_of() { xwininfo -id "$1" | awk '/Absolute upper-left Y/ {y=$4} /Height:/ {h=$2} END {print y + h}'; }
screen_height=$(xwininfo -root | awk '/Height:/ {print $2}')
wait_for '[ "$(xwininfo -id "$window" | awk "/Height:/ {print \$2}")" -gt 400 ]' || fail "the result area opens"
wait_for '[ "$(bottom_of "$window")" -le "$screen_height" ]' \
    || fail "the grown page ends on the screen (bottom $(bottom_of "$window"), screen $screen_height)"
pass "the grown page stays on the screen"

xdotool key Return
wait_for 'grep -q "\"time\"" "$telemetry"' || fail "the first search is timed"
geometry=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
[ "$geometry" -gt 49 ] || fail "the open page is taller than the bar ($geometry)"

xdotool key Escape
wait_for 'has_action keyboard_close_result' || fail "Esc in the field posts its action"
wait_for '[ "$(xwininfo -id "$window" | awk "/Height:/ {print \$2}")" = 49 ]' || fail "the window becomes the 49-pixel bar"
wait_for '[ "$(xwininfo -id "$window" | awk "/Width:/ {print \$2}")" = 323 ]' || fail "the bar has its default width"
# A window manager applies the state and the order when it handles the requests, a little later.
wait_for 'xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR' || fail "the bar has no taskbar button"
wait_for '[ "$(stacking | tail -n 1)" = "$(window_hex "$window")" ]' || fail "the bar is at the bottom of the window order"
pass "Esc collapses the page into the bar at the bottom of the window order, without a taskbar button"

# A press on the bar's words opens the page again, with its taskbar button.
read -r x y < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
xdotool mousemove $((x + 161)) $((y + 24)) click 1
wait_for '[ "$(actions | grep -cx searching_page_show)" = 2 ]' || fail "a click on the bar opens the page"
# The press is posted after the page it opens.
wait_for 'has_action click_desktop' || fail "the click on the bar is posted"
wait_for '! xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR' || fail "the page has a taskbar button"
wait_for '[ "$(stacking | head -n 1)" = "$(window_hex "$window")" ]' || fail "the page comes to the front"
pass "the bar opens the page again, in front"
