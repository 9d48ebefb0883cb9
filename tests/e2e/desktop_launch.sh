#!/usr/bin/env bash
# The module on a user's desktop: the menu's shortcut is a launcher that the desktop's tools start,
# an opener that fails brings the shell's message box with the path, the page stays readable over a
# compositor that cannot blur, and the first page stands in the middle of the screen at 150 %.
# With TAV_E2E_SHOTS naming a folder, the screenshots taken are kept there for review.
source "$(dirname "$0")/lib.sh"
shortcut="$HOME/Desktop/TAV Search.desktop"
mkdir -p "$HOME/Desktop"

# x y width height of a window.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
height_of() { geometry "$1" | cut -d' ' -f4; }
shot() {
    import -window root "$scratch/$1.png"
    if [ -n "${TAV_E2E_SHOTS:-}" ]; then mkdir -p "$TAV_E2E_SHOTS" && cp "$scratch/$1.png" "$TAV_E2E_SHOTS/${TAV_E2E_WM:-none}-$1.png"; fi
}
# The red, green and blue values of a pixel of a screenshot.
pixel() { convert "$scratch/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | grep -o '([0-9,]*' | tr -d '(' | tr ',' ' '; }

search_window() { xdotool search --name "TAV Search" 2>/dev/null | head -n 1; }
# Starts the module and waits for its page; sets $window.
start_module() {
    start_host "$@"
    wait_for '[ -n "$(search_window)" ] && [ "$(height_of "$(search_window)")" -gt 49 ]' \
        || fail "the search page is shown"
    window=$(search_window)
    sleep 0.5
}
stop_module() {
    kill "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
    wait_for '[ -z "$(search_window)" ]' || fail "the module's window goes with its process"
}

# Files are opened by an opener that records the path and fails as xdg-open does when no tool for
# the file's type is found (exit 3).
record_opener 3

tree="$scratch/tree"
mkdir -p "$tree/docs"
for f in quill_notes_a.txt quill_notes_b.txt; do echo x >"$tree/docs/$f"; done
start_service "$tree"

start_module /src=e2e
read -r x y w h < <(geometry "$window")

# The header's menu button sits 54 pixels left of the page's right edge, 17 below its top.
xdotool mousemove $((x + w - 54)) $((y + 17)) click 1
sleep 0.5
xdotool key Down Return
wait_for '[ -f "$shortcut" ]' || fail "the menu's entry writes $shortcut"
[ -x "$shortcut" ] || fail "the shortcut is executable"
desktop-file-validate "$shortcut" || fail "the shortcut passes desktop-file-validate"
grep -qx 'Name=TAV Search' "$shortcut" || fail "the launcher is named TAV Search"
icon=$(sed -n 's/^Icon=//p' "$shortcut")
[ "$icon" = "$XDG_DATA_HOME/Harlwick/tav/pluginsicon/desktopsearch_shortcut.png" ] || fail "the icon lies in the user's data folder: $icon"
[ "$(identify -format '%m %w' "$icon")" = "PNG 256" ] || fail "the icon is a 256-pixel PNG"
pass "the menu writes a valid, executable launcher with a lasting PNG icon"

# Back into the search field, which the menu took the keyboard from.
xdotool mousemove $((x + 200)) $((y + 52)) click 1
search_until "$window" quill_notes 'rows_of quill_notes 2' || fail "the two files are found"
sleep 0.5
xdotool key Down Return
wait_for 'xdotool search --name "Can'"'"'t Open File" >/dev/null 2>&1' || fail "a failing opener brings a message box"
box=$(xdotool search --name "Can't Open File" | head -n 1)
grep -q "^$tree/docs/quill_notes_.\.txt$" "$opened" || fail "the opener was given the row's file: $(cat "$opened")"
box_pid=$(xprop -id "$box" _NET_WM_PID | grep -o '[0-9]*$')
[ "$(cat "/proc/$box_pid/comm")" = tavshellopen ] || fail "the box is the shell's, not the module's"
shot opener-failed
# The box belongs to another process: the page goes on answering while it is up.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key Escape
wait_for '[ "$(height_of "$window")" = 49 ]' || fail "the page still answers while the box is shown"
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Return
wait_for '! xdotool search --name "Can'"'"'t Open File" >/dev/null 2>&1' || fail "Return closes the box"
wait_for '! kill -0 "$box_pid" 2>/dev/null' || fail "the box's process ends with it"
pass "an opener that exits 3 brings a message box with the path, and the page is not held up"

# A double click in a file manager runs the launcher as dex does: a second start that hands over.
[ "$(start_lines)" = 1 ] || fail "one start so far"
dex "$shortcut" || fail "dex starts the launcher"
wait_for '[ "$(start_lines)" = 2 ]' || fail "the launcher's start reaches the running instance"
grep -q 'StartFrom: shortcut$' "$log" || fail "the start comes from the shortcut"
wait_for '[ "$(height_of "$window")" -gt 49 ]' || fail "the launcher opens the search page"
[ "$(xdotool search --name "TAV Search" | wc -l)" -ge 1 ] && alive "$started" || fail "the first instance goes on"
pass "dex on the shortcut opens the search page of the running instance"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key Escape
wait_for '[ "$(height_of "$window")" = 49 ]' || fail "Esc collapses the page again"
gio launch "$shortcut" || fail "gio launch starts the launcher"
wait_for '[ "$(start_lines)" = 3 ]' || fail "gio's start reaches the running instance"
wait_for '[ "$(height_of "$window")" -gt 49 ]' || fail "gio's start opens the search page"
pass "gio launch on the shortcut opens the search page too"
stop_module

# With no instance running, the launcher starts one.
dex "$shortcut" || fail "dex starts the launcher"
wait_for '[ -n "$(search_window)" ] && [ "$(height_of "$(search_window)")" -gt 49 ]' \
    || fail "the launcher starts the module with its page"
launched=$(xprop -id "$(search_window)" _NET_WM_PID | grep -o '[0-9]*$')
pids+=("$launched")
[ "$(grep -c 'StartFrom: shortcut$' "$log")" = 3 ] || fail "the new instance starts from the shortcut"
kill "$launched"
wait_for '[ -z "$(search_window)" ]' || fail "the launched instance ends"
pass "the launcher starts the module when none runs"

# Whether a compositor manages the screen: it owns the selection that the toolkit asks about.
composited() {
    python3 - <<'PY'
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x.XOpenDisplay(None)
sys.exit(0 if display and x.XGetSelectionOwner(display, x.XInternAtom(display, b'_NET_WM_CM_S0', 0)) else 1)
PY
}

# Over a compositor that cannot blur, whatever is behind the page shows through at most a little.
composited && fail "no compositor runs before xcompmgr"
xcompmgr >"$scratch/xcompmgr.log" 2>&1 &
pids+=($!)
wait_for composited || fail "xcompmgr manages the screen: $(cat "$scratch/xcompmgr.log")"
# Whether the header band's sample points of screenshot $1 all differ from the backdrop colour $2.
painted_over() {
    local i backdrop
    [ "$2" = white ] && backdrop="255 255 255" || backdrop="0 0 0"
    for i in 100 300 500; do
        [ "$(pixel "$1" $((x + i)) $((y + 15)))" != "$backdrop" ] || return 1
    done
}
# Shows the page over a white and then a black window behind it and sets $spread to the largest
# channel difference in the page's header band between the two.
backdrop_difference() {
    local colour backdrop picture i c d a b
    for colour in white black; do
        xmessage -geometry 1000x700+0+0 -bg "$colour" -fg "$colour" -buttons "" " " &
        backdrop=$!
        pids+=("$backdrop")
        wait_for 'xwininfo -name xmessage >/dev/null 2>&1' || fail "the $colour backdrop is shown"
        start_module /src=e2e
        read -r x y w h < <(geometry "$window")
        # The compositor draws the page over the backdrop once the page has painted; until then
        # the header band is the backdrop's colour.
        picture="$1-$colour"
        wait_for 'shot "$picture" && painted_over "$picture" "$colour"' \
            || fail "the page is drawn over the $colour backdrop"
        stop_module
        kill "$backdrop"
        wait "$backdrop" 2>/dev/null || true
        wait_for '! xwininfo -name xmessage >/dev/null 2>&1' || fail "the backdrop goes"
    done
    spread=0
    for i in 100 300 500; do
        read -r -a a < <(pixel "$1-white" $((x + i)) $((y + 15)))
        read -r -a b < <(pixel "$1-black" $((x + i)) $((y + 15)))
        for c in 0 1 2; do
            d=$((a[c] - b[c]))
            d=${d#-}
            [ "$d" -le "$spread" ] || spread=$d
        done
    done
}
backdrop_difference no-blur
[ "$spread" -le 70 ] || fail "without blur the page lets at most 70 of 255 through ($spread)"
[ "$spread" -ge 20 ] || fail "the compositor shows the page translucent ($spread)"
pass "under xcompmgr the page paints its no-blur background ($spread of 255 through)"

# A compositor that blurs lists the blur hint among the root window's _NET_SUPPORTED atoms.
"$bin/tav_announce_blur" || fail "the root announces blur"
xprop -root _NET_SUPPORTED | grep -q _KDE_NET_WM_BLUR_BEHIND_REGION || fail "the root lists the blur hint"
backdrop_difference blur
[ "$spread" -gt 70 ] || fail "with blur announced the page uses the blurred background's alpha ($spread)"
pass "with a compositor that announces blur the blurred alpha is used ($spread of 255 through)"

# At 150 % (144 dpi) the first page is centred on the size it is shown with.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')"
start_module /src=e2e
read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
# The page takes its size and place as the window manager handles its requests, a little later.
centred() {
    read -r x y w h < <(geometry "$window")
    [ "$w" = 960 ] && [ "$x" = $(((sw - w) / 2)) ] && [ "$y" = $(((sh - h) / 2)) ]
}
wait_for centred || true
shot centred-150
[ "$w" = 960 ] || fail "the page is 960 pixels wide at 150 % ($w)"
[ "$x" = $(((sw - w) / 2)) ] && [ "$y" = $(((sh - h) / 2)) ] \
    || fail "the first page is centred: at $x,$y for a ${w}x$h page on ${sw}x$sh"
pass "the first page is centred at 150 %"
