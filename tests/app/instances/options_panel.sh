#!/bin/sh
# Run inside xvfb-run by the options panel test: one session of the installed program with a new
# home, on a 1024 x 768 screen, that imports a text book by "/IMPORT=" and works the options panel
# with X key and mouse events; screenshots of the whole screen go to the output folder.
# Arguments: the session name, the program, the output folder, the book.
# Screenshots: view-start (the book as opened), key-open and key-closed (Num * twice),
# button-open (the Options tool button), node-00 .. node-22 (each row of the options tree
# clicked, top to bottom, Help last), view-navigation (the Bars page's navigation bar switched
# on and the panel closed by the Options button, before Help).
# Prints "books <count>" and "closed <code>"; the program's own output goes to
# <output>/<session>.log.
session=$1
program=$2
out=$3
book=$4
. "$QIV_SESSION_LIB"

# The panel lies at the bottom left; its tree's 23 rows are 13 pixels apart from y = 412, and
# the Bars page's "on" button of the navigation bar is at 269, 590 (at the program's default
# font, in screen pixels: the window fills the screen). The Options button is the third on the
# tool bar.
options_button() { xdotool mousemove --window "$main" 78 18 click 1; sleep 1.5; }
tree_row() { xdotool mousemove --window "$main" 120 $((412 + 13 * $1)) click 1; sleep 1; }

start_program "/IMPORT=$book"
wait_books 1 900
# The import window closes and the book it stored opens.
import_over 600
sleep 2
xdotool windowfocus --sync "$main"
sleep 1
shot view-start
xdotool key KP_Multiply
sleep 1.5
shot key-open
xdotool key KP_Multiply
sleep 1.5
shot key-closed
options_button
shot button-open
for row in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 22; do
    tree_row "$row"
    shot "node-$(printf %02d "$row")"
done
tree_row 17
xdotool mousemove --window "$main" 269 590 click 1
sleep 1
options_button
shot view-navigation
# Help last: it opens the help page in the desktop's browser; without one the program says so
# in a box, which is closed here.
options_button
tree_row 21
shot node-21
sleep 2
box=$(search_windows --onlyvisible --name '^(Ошибка|Error)$' | head -n 1)
if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box"
    xdotool key Return
    sleep 1
fi
close_program
exit 0
