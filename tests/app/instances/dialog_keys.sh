#!/bin/sh
# Run inside xvfb-run by the dialog keys test: the installed program imports an archive and each
# dialog that comes up on the way is answered by one key, as a person at the keyboard would.
# Arguments: the session's name, the program, the output folder, the archive, then the steps,
# each "<dialog>:<key>" in the order the dialogs come:
#   chooser  the archive member chooser (it has no caption: the program's name stands there)
#   box      the error box at the end of the import
#   import   the import window, left open over its log
# Prints, per step, "<dialog> <key> closed" or "<dialog> <key> open" (or "<dialog> missing", with
# the visible windows' titles and a picture of the screen to tell why),
# then "books <count>" and "closed <code>". Each dialog is pictured before its key.
session=$1
program=$2
out=$3
archive=$4
shift 4
. "$QIV_SESSION_LIB"

# The visible windows whose title matches the pattern (grep -E), one id a line. The titles are
# read as the window manager shows them: a window without a caption of its own shows the
# program's name, which only _NET_WM_NAME holds, so xdotool's --name cannot find it.
titled() {
    for w in $(search_windows --onlyvisible --name ''); do
        xdotool getwindowname "$w" 2>/dev/null | grep -qE "$1" && echo "$w"
    done
}

# Waits up to twenty seconds for the dialog's window (the first import starts slowly under the
# sanitizers); prints its id.
find_dialog() {
    tries=0
    while [ "$tries" -lt 200 ]; do
        case "$1" in
        chooser) found=$(titled '^Lumivexaranthos Professional$') ;;
        box) found=$(titled '^(Ошибка|Error)$') ;;
        import) found=$(titled '^(Импорт|Importing)\.\.\.$') ;;
        esac
        if [ -n "$found" ]; then
            echo "$found" | head -n 1
            return
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
}

# True while the window is mapped.
shown() {
    search_windows --onlyvisible --name '' | grep -q "^$1\$"
}

start_program "/IMPORT=$archive"
# Away from the tool bar, whose hints would stand among the windows.
xdotool mousemove 5 700
for step in "$@"; do
    dialog=${step%%:*}
    key=${step#*:}
    window=$(find_dialog "$dialog")
    if [ -z "$window" ]; then
        shot "$dialog-$key-missing"
        echo "$dialog missing, shown:$(for w in $(titled .); do printf ' "%s"' "$(xdotool getwindowname "$w")"; done)"
        continue
    fi
    sleep 0.5
    shot_window "$window" "$dialog-$key"
    xdotool windowfocus --sync "$window"
    xdotool key "$key"
    tries=0
    while shown "$window" && [ "$tries" -lt 30 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    if shown "$window"; then echo "$dialog $key open"; else echo "$dialog $key closed"; fi
done
echo "books $(ls "$books"/*.ibk 2>/dev/null | wc -l)"
close_program
exit 0
