#!/bin/sh
# Run inside xvfb-run by the library boxes test: the installed program under a new home whose
# books folder holds the test's books, with no window manager, on a 1024 x 768 screen, driven by
# X mouse and key events (xdotool). A new user starts with the library window open on "All
# books"; a click selects the grid's first book. Then three commands of the library window that
# end in a box, each box answered with Return (its OK):
#   plain   "Connect External Library" on a folder of books that are no book files
#   export  "Export the Books" of the selected book into the export folder, in code page 1251,
#           which lacks the book's Greek letters
#   search  "Find the Books" (Ctrl+F) with a text of the books' content, which meets the damaged
#           book
# Arguments: the session, the program, the output folder, the plain folder, the export folder.
# Prints for each step "<step>-box <title of the box>", "<step>-owner <title of the window it
# belongs to>" and "<step> <shown|hidden>" (the library window three seconds after the box was
# answered), then "closed <code>"; a step that leaves the library window hidden ends the session.
# Screenshots of the library window: before.png once the book is selected, <step>.png after each
# box; of the screen: <step>-box.png, export-dialog.png and search-dialog.png.
session=$1
program=$2
out=$3
plain=$4
export_folder=$5
. "$QIV_SESSION_LIB"

# The box of step $1, answered with Return; then whether the library window is still shown.
# The box is transient for the window it belongs to ("<step>-owner <its title>"), which a
# window manager gives the focus once the box has closed: done here by hand, there being none.
answer_box() {
    box=$(find_window '^(Ошибка|Предупреждение|Error|Warning)$' 600)
    echo "$1-box $(xdotool getwindowname "$box" 2>/dev/null)"
    owner=$(xprop -id "$box" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# *//p')
    echo "$1-owner $(xdotool getwindowname "$owner" 2>/dev/null)"
    shot "$1-box"
    xdotool windowfocus "$box"
    sleep 0.3
    xdotool key Return
    tries=0
    while search_windows --onlyvisible --name '' | grep -qx "$box" && [ "$tries" -lt 50 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    [ -n "$owner" ] && xdotool windowfocus "$owner" 2>/dev/null
    state=$(window_state "$library_title")
    echo "$1 $state"
    # Without the library window the steps after this one have nothing to work on.
    if [ "$state" = hidden ]; then
        close_program
        exit 0
    fi
    shot_window "$library" "$1"
}

start_program
library=$(find_window "$library_title" 300)
sleep 1
xdotool mousemove --window "$library" 300 80 click 1
# The preview of the selected book comes after a second's rest.
sleep 3
shot_window "$library" before

# "Collections", its first item.
xdotool mousemove --window "$library" 364 8 click 1
sleep 0.7
xdotool mousemove --window "$library" 426 29 click 1
find_window '^Подключить внешнюю библиотеку$' 50 >/dev/null
xdotool type --delay 20 "$plain"
xdotool key Tab Tab
xdotool type --delay 20 "Plain"
xdotool key Return
answer_box plain

# "Export", "Export the Books", on the selected book (the command needs the grid's focus): the
# dialog opens at the screen's top left corner; the folder typed into its first edit, then its
# Export button.
xdotool mousemove --window "$library" 300 80 click 1
sleep 0.5
xdotool mousemove --window "$library" 290 8 click 1
sleep 1
xdotool mousemove --window "$library" 328 161 click 1
sleep 3
shot export-dialog
xdotool mousemove 400 21 click 1
xdotool type --delay 20 "$export_folder"
xdotool mousemove 642 392 click 1
answer_box export

# "Find the Books": a text in "Book content", Return for OK.
xdotool mousemove --window "$library" 300 80 click 1
sleep 0.5
xdotool key ctrl+f
sleep 3
shot search-dialog
xdotool mousemove 371 505 click 1
xdotool type --delay 20 "nowhere"
xdotool key Return
answer_box search

close_program
exit 0
