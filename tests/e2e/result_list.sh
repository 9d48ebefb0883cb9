#!/usr/bin/env bash
# The result list as its user meets it: Enter and a double click open a file, a click on a row's
# folder icon shows it in the file manager, and each posts its action.
source "$(dirname "$0")/lib.sh"
telemetry="$XDG_DATA_HOME/Harlwick/telemetry.jsonl"
events() { grep -o '"action":"[a-z_]*"[^}]*' "$telemetry" 2>/dev/null || true; }
has_event() { events | grep -q "$1"; }

# Files are opened by a recorder; without a session bus the file manager's folder is opened.
record_opener

tree="$scratch/tree"
mkdir -p "$tree/docs"
for f in zeta_plan_a.txt zeta_plan_b.txt zeta_plan_c.txt; do echo x >"$tree/docs/$f"; done
start_service "$tree"

start_host /src=e2e
wait_for 'xdotool search --name "TAV Search" >/dev/null 2>&1' || fail "the search window is shown"
window=$(xdotool search --name "TAV Search" | head -n 1)

search_until "$window" zeta_plan 'rows_of zeta_plan 3' || fail "the three files are found"
sleep 0.5
pass "a keyword shows its rows"

# Down moves from the field to the first row; Enter opens it.
xdotool key Down Return
wait_for '[ -s "$opened" ]' || fail "Enter on a row opens its file"
grep -q "^$tree/docs/zeta_plan_.\.txt$" "$opened" || fail "the opened path is the row's file: $(cat "$opened")"
wait_for 'has_event keyboard_file_open' || fail "Enter posts keyboard_file_open"
grep keyboard_file_open "$telemetry" | grep -q '"item":"tab_all"' || fail "the action names the filter tab"
pass "Enter opens the file and posts its action"

# Rows start under the header and the filter row; each is 46 pixels high at this scale.
read -r x y < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
row_y() { echo $((y + 125 + 46 * $1 + 23)); }
: >"$opened"
# The two clicks are one double click only when they reach the X server close enough together,
# which a busy machine may not let xdotool do: the double click is tried again until one opens.
double_clicked() {
    local attempt
    for attempt in 1 2 3; do
        xdotool mousemove $((x + 120)) "$(row_y 1)" click --repeat 2 --delay 80 1
        if wait_for '[ -s "$opened" ]' 10; then return 0; fi
    done
    return 1
}
double_clicked || fail "a double click on a row opens its file"
wait_for 'has_event click_file_open' || fail "the double click posts click_file_open"
pass "a double click opens the file and posts its action"

: >"$opened"
xdotool mousemove $((x + 384)) "$(row_y 2)"
sleep 0.3
xdotool click 1
wait_for 'has_event click_file_position' || fail "a click on the folder icon posts click_file_position"
wait_for '[ -s "$opened" ]' || fail "the file is shown in the file manager"
grep -qx "$tree/docs" "$opened" || fail "the file manager shows the row's folder: $(cat "$opened")"
pass "the folder icon shows the file in the file manager"
