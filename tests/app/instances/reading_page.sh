#!/bin/sh
# Run inside xvfb-run by the reading page test: one session of the installed program at its
# default settings, with a new home, that imports a Word document by "/IMPORT=" and reads it;
# screenshots of the whole screen go to the output folder. Arguments: the session name, the
# program, the output folder, the document.
# Screenshots: page-start (the book as opened), page-down (after Page Down), line-down and
# line-up (Down, then Up), keypad-down and keypad-up (the keypad's Down and Up).
# Prints "books <count>" and "closed <code>"; the program's own output goes to
# <output>/<session>.log.
session=$1
program=$2
out=$3
document=$4
. "$QIV_SESSION_LIB"

start_program "/IMPORT=$document"
wait_books 1 900
# The import window closes and the book it stored opens.
import_over 600
sleep 2
xdotool windowfocus --sync "$main"
sleep 1
shot page-start
xdotool key Page_Down
sleep 1.5
shot page-down
for key in Down Up KP_Down KP_Up; do
    xdotool key "$key"
    sleep 1
    case "$key" in
    Down) shot line-down ;;
    Up) shot line-up ;;
    KP_Down) shot keypad-down ;;
    KP_Up) shot keypad-up ;;
    esac
done
close_program
exit 0
