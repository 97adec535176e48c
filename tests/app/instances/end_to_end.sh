#!/bin/sh
# Run inside xvfb-run by the end-to-end test: one session of the installed program, driven by
# X key and mouse events (xdotool), with screenshots of the whole screen kept in the output folder.
# Arguments: the session (import, restart or speak), the program, the output folder, then what
# the session needs:
#   import  <first book> <books handed over by a second start>...
#   restart (nothing)
#   speak   (nothing)
# Prints one line per step that the test checks: "second <code>", "books <count>",
# "closed <code>". The program's own output goes to <output>/<session>.log.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

case "$session" in
import)
    first=$1
    shift
    start_program "/IMPORT=$first"
    wait_books 1 600
    sleep 2
    count=$#
    for book in "$@"; do
        set -- "$@" "/IMPORT=$book"
        shift
    done
    "$program" "$@" >>"$out/$session.log" 2>&1
    echo "second $?"
    wait_books $((count + 1)) 1200
    sleep 3
    shot imported
    # The Library button; the library window opens centred on the screen, clear of the tool
    # bar, and is found by its caption (in the interface language).
    xdotool mousemove --window "$main" 16 18 click 1
    library=$(search_windows --sync --limit 1 --onlyvisible --name '^Библиотека$')
    sleep 1
    # The window opens on "All books"; a click on the grid's second row selects that row.
    shot_window "$library" library-1
    xdotool mousemove --window "$library" 300 80 click 1
    sleep 1
    shot_window "$library" library-2
    # The button hides it again.
    xdotool mousemove --window "$main" 16 18 click 1
    sleep 1
    xdotool windowfocus --sync "$main"
    sleep 1
    shot view-start
    xdotool key Insert
    sleep 5
    shot view-scrolled
    xdotool key Insert
    sleep 2
    shot view-stopped
    close_program
    ;;
restart)
    start_program
    sleep 4
    shot view-restarted
    close_program
    ;;
speak)
    start_program
    sleep 4
    xdotool windowfocus --sync "$main"
    # The sound goes to a sink that plays it at a card's pace, so the words follow each other
    # as a listener hears them and the book is still being read when the pictures are taken.
    # The first one waits for the spoken word's highlight (grey): the voice may be slow to start.
    xdotool key Insert
    shot_until_colour speech-1 1024x720+0+48 '#808080' 40
    sleep 2
    shot speech-2
    xdotool key Insert
    sleep 1
    close_program
    ;;
esac
exit 0
