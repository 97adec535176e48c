#!/bin/sh
# Run inside xvfb-run by the reading view test: one session of the installed program with a new
# home, no window manager, on a 1024 x 768 screen, driven by X key and mouse events (xdotool).
# Arguments: the session, the program, the output folder, the book (imported by "/IMPORT="):
#   bookmarks  the book read at three places (the end, then two and five pages from the start);
#              at each the screen is taken (place-<k>), the top position's percentage read from
#              "Move to Percent" (its field copied to the clipboard) and "Add Bookmark" pressed.
#              The bookmarks window is taken (bookmarks), then each bookmark jumped to from it,
#              in list order, the screen taken (jump-<n>) and the percentage read again. Prints
#              "percent-<k> <text>" for k = 1, 2, 3, "list <title>", and "jumped-<n>
#              <shown|hidden>" (whether the window went) and "jump-percent-<n> <text>" for
#              n = 1, 2, 3.
#   gauge      the text scrolling; Num / (the quality / speed priority) and the tool bar taken
#              eight times in three seconds (gauge-<i>); Num / again and scrolling stopped.
# Both print "books <count>" and "closed <code>"; the program's own output goes to
# <output>/<session>.log.
session=$1
program=$2
out=$3
book=$4
. "$QIV_SESSION_LIB"

bookmark_button=109
bookmarks_button=140
# The gauge's progress digits, left of its speed texts: a press there opens "Move to Percent".
gauge_x=760
# In the bookmarks window, from its top-left corner: the list's first row and the "Go to Bookmark"
# button.
first_row_x=40
first_row_y=55
go_to_x=103
go_to_y=13
percent_title='^Введите новую позицию текста$'
bookmarks_title='^Закладки$'

# Takes screenshot $1 until two in a row show the same reading surface (the view at rest after a
# move), at most twenty times. The tool bar above it is left out: its file name scrolls.
view_area=1024x731+0+37
shot_settled() {
    shot "$1"
    tries=0
    while [ "$tries" -lt 20 ]; do
        sleep 0.5
        mv "$out/$1.png" "$out/$1-before.png"
        shot "$1"
        [ "$(compare -metric AE "$out/$1.png[$view_area]" "$out/$1-before.png[$view_area]" null: 2>&1)" = "0" ] && break
        tries=$((tries + 1))
    done
    rm -f "$out/$1-before.png"
}

# The top position's percentage as "Move to Percent" shows it in its field, which the clipboard
# takes; a window not yet ready for the keys is asked again. The dialog is closed after.
top_percent() {
    printf '' | xclip -selection clipboard
    percent=
    tries=0
    while [ -z "$percent" ] && [ "$tries" -lt 5 ]; do
        tries=$((tries + 1))
        # The dialog of a try before is used again; else a press on the gauge opens it.
        dialog=$(search_windows --onlyvisible --name "$percent_title" | head -n 1)
        if [ -z "$dialog" ]; then
            button $gauge_x
            dialog=$(find_window "$percent_title" 100)
        fi
        sleep 0.5
        xdotool windowfocus --sync "$dialog" 2>/dev/null
        xdotool key ctrl+a ctrl+c
        sleep 0.5
        percent=$(xclip -o -selection clipboard 2>/dev/null)
    done
    echo "$percent"
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Escape
    window_state "$percent_title" >/dev/null
    xdotool windowfocus --sync "$main"
}

start_program "/IMPORT=$book"
wait_books 1 900
# The import window closes and the book it stored opens.
import_over 600
sleep 2
case "$session" in
bookmarks)
    k=0
    for keys in "ctrl+End" "ctrl+Home Page_Down Page_Down" "ctrl+Home Page_Down Page_Down Page_Down Page_Down Page_Down"; do
        k=$((k + 1))
        xdotool windowfocus --sync "$main"
        # shellcheck disable=SC2086
        xdotool key --delay 300 $keys
        shot_settled "place-$k"
        echo "percent-$k $(top_percent)"
        button $bookmark_button
        sleep 0.5
    done
    for n in 1 2 3; do
        button $bookmarks_button
        list=$(find_window "$bookmarks_title" 100)
        [ "$n" = 1 ] && echo "list $(xdotool getwindowname "$list" 2>/dev/null)"
        sleep 1
        [ "$n" = 1 ] && shot bookmarks
        # The first row chosen by a click, the others by Down from it.
        xdotool mousemove --window "$list" "$first_row_x" "$first_row_y" click 1
        [ "$n" -gt 1 ] && xdotool key --delay 200 $(yes Down | head -n $((n - 1)))
        sleep 0.3
        xdotool mousemove --window "$list" "$go_to_x" "$go_to_y" click 1
        echo "jumped-$n $(window_state "$bookmarks_title")"
        shot_settled "jump-$n"
        echo "jump-percent-$n $(top_percent)"
    done
    ;;
gauge)
    xdotool windowfocus --sync "$main"
    xdotool key ctrl+Home Insert
    sleep 3
    xdotool key KP_Divide
    for i in 1 2 3 4 5 6 7 8; do
        sleep 0.3
        shot "gauge-$i"
    done
    xdotool key KP_Divide Insert
    ;;
esac
close_program
exit 0
