#!/bin/sh
# Runs a command on an X display of its own: a fresh Xvfb with the openbox window manager, which a
# JUCE top-level window needs. Tests that wait on real windows and menus, photograph the screen or
# move the pointer can then run side by side. The display and the window manager end with the
# command, whose exit status this script returns.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vorn-display.XXXXXX") || exit 1
xvfb=""
wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap 'finish; exit 143' TERM INT HUP

# Display numbers from 1000 up, tried until one is free: an application that finds no DISPLAY at
# all opens :0, which must stay free for the test of that case. -noreset: without it the server
# starts afresh whenever its last client leaves (the check below), turning away whoever connects
# meanwhile, the window manager among them.
number=$((1000 + $$ % 4000))
while :; do
    rm -f "$dir/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    tries=0
    until [ -s "$dir/display" ] || ! kill -0 "$xvfb" 2>/dev/null || [ $tries -gt 400 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    [ -s "$dir/display" ] && break
    wait "$xvfb" 2>/dev/null
    xvfb=""
    if [ $tries -gt 400 ] || [ $number -ge 9000 ]; then
        echo "run-on-own-display: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        finish
        exit 1
    fi
    number=$((number + 1))
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
unset XAUTHORITY

# The display takes clients.
tries=0
until xprop -root >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ]; then
        echo "run-on-own-display: Xvfb on $DISPLAY takes no clients:" >&2
        cat "$dir/xvfb.log" >&2
        finish
        exit 1
    fi
    sleep 0.05
done

openbox >"$dir/openbox.log" 2>&1 &
wm=$!
tries=0
# Openbox names itself on the root window as it starts, and the work area once it has read its
# configuration and laid out the screen; a window mapped before that was placed at the corner.
until xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= "; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "run-on-own-display: openbox did not start on $DISPLAY:" >&2
        cat "$dir/openbox.log" >&2
        finish
        exit 1
    fi
    sleep 0.05
done

"$@"
status=$?
finish
exit $status
