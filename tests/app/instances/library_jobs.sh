#!/bin/sh
# Run inside xvfb-run by the library jobs test: the installed program under a new home whose books
# folder holds the test's books; the library window's "Repack the Books" over all of them, and
# the main window's Exit button while the job runs.
# Arguments: the session (close-during-repack), the program, the output folder.
# Prints "repacking <title of the progress window>" once the job shows its progress,
# "closing <its title after the Exit button>" and "closed <code>". Screenshots are <step>.png.
session=$1
program=$2
out=$3
. "$QIV_SESSION_LIB"

# The id of the visible window named $1 once there is one (ten seconds at most).
window_named() {
    tries=0
    until id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
        tries=$((tries + 1))
        [ "$tries" -ge 100 ] && return
        sleep 0.1
    done
    echo "$id"
}

# The name of window $1 once it is $2, or its last name before it went (five seconds at most).
name_becomes() {
    last=
    tries=0
    while name=$(xdotool getwindowname "$1" 2>/dev/null); do
        last=$name
        [ "$name" = "$2" ] && break
        tries=$((tries + 1))
        [ "$tries" -ge 500 ] && break
        sleep 0.01
    done
    echo "$last"
}

case "$session" in
close-during-repack)
    start_program
    # A new user starts with the library window open, on "All books".
    library=$(xdotool search --sync --limit 1 --onlyvisible --name "$library_title")
    sleep 1
    # A click on the grid's first row gives it the keys; Ctrl+A selects every book.
    xdotool mousemove --window "$library" 300 80 click 1
    sleep 0.5
    xdotool key ctrl+a
    sleep 0.5
    # "Правка", the menu bar's second menu, then its tenth item, "Перепаковать книги".
    xdotool mousemove --window "$library" 60 10 click 1
    sleep 1
    shot menu
    for i in 1 2 3 4 5 6 7 8 9 10; do xdotool key Down; done
    xdotool key Return
    progress=$(window_named 'Перепаковка')
    echo "repacking $(xdotool getwindowname "$progress" 2>/dev/null)"
    shot repacking
    # The main window's Exit button, at the right end of its tool bar.
    width=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')
    xdotool mousemove --window "$main" $((width - 18)) 18 mousedown 1
    sleep 0.1
    xdotool mouseup 1
    echo "closing $(name_becomes "$progress" 'Закрытие после текущей книги')"
    shot closing
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            shot "$session-close-timeout"
            echo "closed timeout"
            kill -KILL "$pid"
            wait "$pid"
            exit 0
        fi
        sleep 0.1
    done
    wait "$pid"
    echo "closed $?"
    ;;
esac
exit 0
