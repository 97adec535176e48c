#!/bin/sh
# Run inside xvfb-run by the library jobs test: the installed program under a new home whose books
# folder holds the test's books, and the library window's commands over them.
# Arguments: the session, the program, the output folder, then what the session needs:
#   close-during-repack      "Repack the Books" over all books, and the main window's Exit
#                            button while the job runs
#   repack-progress <book>   <book> (a book file) imported by "/IMPORT=", so that the catalogue
#                            lists it after the books of the folder; "Repack the Books" over all
#                            books, the progress window shot until it goes
#   percent <book>|- stay|move
#                            <book> imported by "/IMPORT=" (-: the book read last reopens),
#                            "Set Percent at 100%" on it in the library window, the library
#                            window closed by its close button; with move, Page Up on the
#                            reading view; the program closed by its Exit button
# Prints "repacking <title of the progress window>" once a repack shows its progress;
# "closing <its title after the Exit button>" (close-during-repack); "progress-shots <count>"
# (repack-progress: progress-last.png is the last of them); "closed <code>". Screenshots are
# <step>.png.
session=$1
program=$2
out=$3
shift 3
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

# Waits up to two minutes for the program to end; prints how it ended.
wait_end() {
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            shot "$session-close-timeout"
            echo "closed timeout"
            kill -KILL "$pid"
            wait "$pid"
            return
        fi
        sleep 0.1
    done
    wait "$pid"
    echo "closed $?"
}

# The library window's grid: a click on its first row gives it the keys (and chooses that book).
library_grid() {
    library=$(xdotool search --sync --limit 1 --onlyvisible --name "$library_title")
    sleep 1
    xdotool mousemove --window "$library" 300 80 click 1
    sleep 0.5
}

# Item $1 of "Правка", the library menu bar's second menu.
edit_item() {
    xdotool mousemove --window "$library" 60 10 click 1
    sleep 1
    shot menu
    i=0
    while [ "$i" -lt "$1" ]; do xdotool key Down; i=$((i + 1)); done
    xdotool key Return
}

# "Перепаковать книги" over every book of the grid, once its progress window shows.
repack_all() {
    library_grid
    xdotool key ctrl+a
    sleep 0.5
    edit_item 10
    progress=$(window_named 'Перепаковка')
    echo "repacking $(xdotool getwindowname "$progress" 2>/dev/null)"
}

# Whether the repack's progress window is still on the screen.
progress_shown() { xdotool search --onlyvisible --name '^Перепаковка$' 2>/dev/null | grep -qx "$progress"; }

# The program started with "/IMPORT=$1", once it has opened the book ("-": started without).
start_reading() {
    if [ "$1" = - ]; then
        start_program
    else
        start_program "/IMPORT=$1"
        import_over 600
    fi
    sleep 2
}

case "$session" in
close-during-repack)
    # A new user starts with the library window open, on "All books".
    start_program
    repack_all
    shot repacking
    # The main window's Exit button, at the right end of its tool bar.
    button -18
    echo "closing $(name_becomes "$progress" 'Закрытие после текущей книги')"
    shot closing
    wait_end
    ;;
repack-progress)
    start_reading "$1"
    # The Library button.
    button 16
    repack_all
    # What the window shows last is what it showed while the last book was repacked: a shot
    # counts when the window was still there after it.
    shots=0
    tries=0
    while progress_shown; do
        if import -window "$progress" "$out/progress-next.png" 2>/dev/null && progress_shown; then
            mv "$out/progress-next.png" "$out/progress-last.png"
            shots=$((shots + 1))
        fi
        tries=$((tries + 1))
        [ "$tries" -ge 1200 ] && break
        sleep 0.1
    done
    echo "progress-shots $shots"
    button -18
    wait_end
    ;;
percent)
    start_reading "$1"
    # The Library button, the book chosen in the grid, "Установить процент 100%".
    button 16
    library_grid
    edit_item 7
    sleep 2
    shot percent-set
    # The library window's close button, at the right end of its tool bar.
    width=$(xdotool getwindowgeometry --shell "$library" | sed -n 's/^WIDTH=//p')
    xdotool mousemove --window "$library" $((width - 17)) 34 click 1
    sleep 1
    if [ "$2" = move ]; then
        xdotool mousemove --window "$main" 500 200
        xdotool windowfocus --sync "$main"
        xdotool key Page_Up
        sleep 1
    fi
    shot percent-view
    button -18
    wait_end
    ;;
esac
exit 0
