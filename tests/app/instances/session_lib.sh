# Sourced by the scripts that drive the installed program under xvfb-run ("$QIV_SESSION_LIB").
# Expects $session, $program and $out to be set; keeps the program's own output in
# $out/$session.log. Screenshots are of the whole screen unless a window is named.
books="$XDG_DATA_HOME/Lumivexaranthos Professional Russian/Books"
title='Lumivexaranthos Professional 9.1.0 Rus'
library_title='^Библиотека$'

shot() { import -window root "$out/$1.png"; }
shot_window() { import -window "$1" "$out/$2.png"; }

# Takes screenshot $1 every half second, at most $4 times, until its area $2 (ImageMagick
# geometry WxH+X+Y) holds a pixel of colour $3: waits for what the program shows once it gets
# there, however busy the machine. The last screenshot stays either way.
shot_until_colour() {
    tries=0
    while :; do
        shot "$1"
        box=$(convert "$out/$1.png" -crop "$2" +repage -fill white +opaque "$3" -format %@ info: 2>/dev/null)
        case "$box" in 0x0*|'') ;; *) return ;; esac
        tries=$((tries + 1))
        [ "$tries" -ge "$4" ] && return
        sleep 0.5
    done
}

# Waits up to $2 tenths of a second for the book folder to hold $1 book files.
wait_books() {
    tries=0
    while [ "$(ls "$books"/*.ibk 2>/dev/null | wc -l)" -lt "$1" ]; do
        tries=$((tries + 1))
        [ "$tries" -gt "$2" ] && break
        sleep 0.1
    done
    echo "books $(ls "$books"/*.ibk 2>/dev/null | wc -l)"
}

# Waits up to $1 tenths of a second until no import window is on the screen: an import that
# has written its book file still files it in the catalogue before its window goes, and a key
# meant for the main window meanwhile is the import window's, or lost.
import_over() {
    tries=0
    while search_windows --onlyvisible --name '^(Импорт|Importing)\.\.\.$' >/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -gt "$1" ] && break
        sleep 0.1
    done
}

# xdotool search with the given arguments; prints the ids found and fails when none is. A window
# that goes while the search reads it ends xdotool with an X error, which exits as "none found"
# does: the search is made again then, so a window the program closes meanwhile neither hides the
# one looked for nor ends a --sync wait with no window.
search_windows() {
    search_errors=$(mktemp)
    while :; do
        found_ids=$(xdotool search "$@" 2>"$search_errors")
        grep -q '^X Error' "$search_errors" || break
    done
    rm -f "$search_errors"
    [ -n "$found_ids" ] && echo "$found_ids"
}

# Starts the program with the given arguments and waits for its main window ($main, $pid).
start_program() {
    "$program" "$@" >>"$out/$session.log" 2>&1 &
    pid=$!
    main=$(search_windows --sync --limit 1 --name "$title")
}

# Escape to the main window; prints how the program ended. With $1, a program still running $1
# seconds later is given Escape once more, with a picture of the screen and a note on the error
# output first (the test shows it): a key the virtual screen lost is told apart from a close that
# hangs, which the stacks at the time-out show.
close_program() {
    xdotool windowfocus --sync "$main"
    xdotool key Escape
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ -n "${1:-}" ] && [ "$tries" -eq $(($1 * 10)) ]; then
            shot "$session-escape-again"
            echo "note: $session: the program was still running $1 s after Escape: Escape again" >&2
            xdotool windowfocus --sync "$main"
            xdotool key Escape
        fi
        # A minute: the suite runs many sanitized programs at once, which slows the ending.
        if [ "$tries" -gt 600 ]; then
            # What stood in the way: a picture of the screen and the visible windows' titles.
            shot "$session-close-timeout"
            # Where the program stood, when a debugger is at hand: its threads' stacks.
            if command -v gdb >/dev/null; then
                gdb -p "$pid" -batch -ex "thread apply all bt" >"$out/$session-close-timeout.txt" 2>&1
                # The next session of the same test empties the output folder: the stacks also go
                # to the test's error output.
                cat "$out/$session-close-timeout.txt" >&2
            fi
            echo "closed timeout, shown:$(for w in $(search_windows --onlyvisible --name ''); do
                printf ' "%s"' "$(xdotool getwindowname "$w" 2>/dev/null)"; done)$(
                [ -s "$out/$session-close-timeout.txt" ] && printf ', stacks in %s' "$out/$session-close-timeout.txt")"
            kill -KILL "$pid"; wait "$pid"; return
        fi
        sleep 0.1
    done
    wait "$pid"
    echo "closed $?"
}

# Opens the list of the combo box at $1, $2 of window $3, types $4 (the start of an item; the
# list's search takes typed letters as one text) and takes the item found with Return.
choose_item() {
    xdotool mousemove --window "$3" "$1" "$2" click 1
    sleep 1
    xdotool type --delay 50 "$4"
    sleep 0.5
    xdotool key Return
    sleep 1
}

# Waits until file $1 keeps its size for a second (at most $2 seconds) and prints that size in
# bytes, 0 while there is no file: what a sound device still had to play has reached it.
settled_size() {
    last=-1
    tries=0
    while :; do
        size=$(stat -c %s "$1" 2>/dev/null || echo 0)
        [ "$size" = "$last" ] && break
        tries=$((tries + 1))
        [ "$tries" -gt "$2" ] && break
        last=$size
        sleep 1
    done
    echo "$size"
}

# The first visible window other than the main one whose title matches $1, waiting up to $2
# tenths of a second (five seconds when not given); empty when none comes.
find_window() {
    tries=0
    while [ "$tries" -lt "${2:-50}" ]; do
        for w in $(search_windows --onlyvisible --name "$1"); do
            [ "$w" != "${main:-}" ] && { echo "$w"; return; }
        done
        tries=$((tries + 1))
        sleep 0.1
    done
}

# "shown" or "hidden": whether a window titled $1 is still visible after three seconds at most.
window_state() {
    tries=0
    while [ "$tries" -lt 30 ]; do
        search_windows --onlyvisible --name "$1" >/dev/null || { echo hidden; return; }
        tries=$((tries + 1))
        sleep 0.1
    done
    echo shown
}

# Window $1's place and size, "X,Y WxH".
geometry() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '{ v[$1] = $2 } END { print v["X"] "," v["Y"] " " v["WIDTH"] "x" v["HEIGHT"] }'
}

# A click on the main window's tool bar at x $1 (negative: from the window's right edge), held
# down a moment as a person's is: a click on a window that is not active activates it first.
button() {
    x=$1
    if [ "$x" -lt 0 ]; then
        x=$(($(xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p') + x))
    fi
    xdotool mousemove --window "$main" "$x" 18 mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
