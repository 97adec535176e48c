#!/bin/sh
# Run inside xvfb-run by the shortcut editor test: a session of the installed program with a new
# home, on a 1024 x 768 screen ("shortcuts"), and its restart ("restart"). The options panel's Setup page opens the shortcut editor
# (its ShortCuts button); Ctrl+F is typed into the free second cell of the first reader action,
# which clashes with Find. OK is clicked while the clash stands, then Find's cell is cleared with
# the right button and OK clicked again. Screenshots of the editor go to the output folder:
# editor-start, editor-clash, editor-cleared. Then the first two built-in profiles get
# Ctrl+Shift+W and Ctrl+Shift+G in the editor (editor-profiles) and the first is applied by its
# key (profile-white); and the profile editor as the panel's Add button opens it
# (profile-editor). After the restart (restarted) the keys apply the second profile
# (profile-grey) and the first (profile-white-again).
# Arguments: the session name, the program, the output folder, then the editor's places in its
# window: the x of the first and second shortcut cells, the y of reader rows 0 and 16, the x and
# y of OK.
# Prints "open after OK <yes|no>" for each OK and "closed <code>"; the program's own output goes
# to <output>/<session>.log.
session=$1
program=$2
out=$3
CELL1_X=$4; CELL2_X=$5; ROW0_Y=$6; ROW16_Y=$7; OK_X=$8; OK_Y=$9
# The lower end of the grid's scroll bar: each click pages down.
SCROLL_X=610; SCROLL_Y=352
. "$QIV_SESSION_LIB"

# The panel at the bottom left at the program's default font: the tree's second row (Setup),
# the page's ShortCuts button, the profile row's Add button.
tree_setup() { xdotool mousemove --window "$main" 120 425 click 1; sleep 1; }
editor_title='Клавиатурные сокращения'
cell() { xdotool mousemove --window "$editor" "$1" "$2" click "$3"; sleep 0.5; }
is_open() { if search_windows --onlyvisible --name "^$editor_title\$" >/dev/null; then echo yes; else echo no; fi; }

# A second session: the profiles' keys apply after the restart.
if [ "$session" = restart ]; then
    start_program
    sleep 3
    xdotool windowfocus --sync "$main"
    shot restarted
    xdotool key ctrl+shift+g
    sleep 1.5
    shot profile-grey
    xdotool key ctrl+shift+w
    sleep 1.5
    shot profile-white-again
    close_program
    exit 0
fi

start_program
sleep 3
xdotool windowfocus --sync "$main"
xdotool key KP_Multiply
sleep 1.5
tree_setup
xdotool mousemove --window "$main" 506 576 click 1
editor=$(search_windows --sync --onlyvisible --limit 1 --name "^$editor_title\$")
sleep 1
shot_window "$editor" editor-start
# Reader row 0 (Insert), second cell; Find is row 16, first cell.
cell "$CELL2_X" "$ROW0_Y" 1
xdotool key ctrl+f
sleep 0.5
shot_window "$editor" editor-clash
cell "$OK_X" "$OK_Y" 1
echo "open after OK $(is_open)"
cell "$CELL1_X" "$ROW16_Y" 3
shot_window "$editor" editor-cleared
cell "$OK_X" "$OK_Y" 1
echo "open after OK $(is_open)"
# The built-in profiles follow the 34 actions: scrolled to the end, the grid shows rows 26 to 43,
# so profile 1 (white page) is the ninth row shown, profile 2 (grey page) the tenth. Each gets
# a key; the first then applies on its key.
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 506 576 click 1
editor=$(search_windows --sync --onlyvisible --limit 1 --name "^$editor_title\$")
sleep 1
for i in 1 2 3; do cell "$SCROLL_X" "$SCROLL_Y" 1; done
cell "$CELL1_X" $((ROW0_Y + 8 * 18)) 1
xdotool key ctrl+shift+w
cell "$CELL1_X" $((ROW0_Y + 9 * 18)) 1
xdotool key ctrl+shift+g
shot_window "$editor" editor-profiles
cell "$OK_X" "$OK_Y" 1
echo "open after OK $(is_open)"
xdotool windowfocus --sync "$main"
xdotool key KP_Multiply
sleep 1
xdotool key ctrl+shift+w
sleep 1.5
shot profile-white
# The profile editor as a new user meets it.
xdotool windowfocus --sync "$main"
xdotool key KP_Multiply
sleep 1
xdotool mousemove --window "$main" 597 752 click 1
profile=$(search_windows --sync --onlyvisible --limit 1 --name '^Создать профиль$')
sleep 1
shot_window "$profile" profile-editor
xdotool windowfocus --sync "$profile"
xdotool key Escape
sleep 1
close_program
exit 0
