#!/bin/sh
# Run inside xvfb-run: starts the program, waits until its main window is listed, prints the
# window tree, keeps a screenshot of the screen and ends the program.
# Arguments: the program, the screenshot file, then the program's own arguments.
program=$1
shot=$2
shift 2
"$program" "$@" &
pid=$!
tries=0
until xwininfo -root -tree | grep -q 'Lumivexaranthos Professional 9.1.0 Rus'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 150 ]; then break; fi
    sleep 0.2
done
sleep 1
xwininfo -root -tree
import -window root "$shot"
kill "$pid"
wait "$pid"
exit 0
