#!/bin/sh
# Run inside xvfb-run: starts the program, waits for its main window, gives it the focus and
# types keys into it with xdotool (X key events, as a keyboard makes them), then Escape.
# Prints "alive" when the program still ran after the first keys and "closed" when Escape ended
# it. Arguments: the program, then the program's own arguments.
program=$1
shift
"$program" "$@" &
pid=$!
. "$(dirname "$0")/session_lib.sh"
window=$(search_windows --sync --limit 1 --name "$title")
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --delay 100 Page_Down space KP_Add ctrl+Home ctrl+BackSpace Insert Insert
sleep 1
kill -0 "$pid" && echo alive
xdotool key Escape
tries=0
while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then kill -KILL "$pid"; wait "$pid"; exit 1; fi
    sleep 0.1
done
wait "$pid"
echo "closed $?"
