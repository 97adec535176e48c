#!/bin/sh
# Run inside xvfb-run by the new user's windows test: sessions of the installed program with a new
# home, no window manager, on a 1024 x 768 screen, driven by X key and mouse events (xdotool).
# Screenshots of the whole screen go to the output folder.
# Arguments: the session, the program, the output folder, then what the session needs:
#   open-file <book>: the library window of the first start; its Add File button shows the open
#           window (open-shown), the book's path is typed into its name edit (open-typed) and
#           Enter imports it (open-imported). Before it the library's search, simple search and
#           options dialogs are shown and closed (search, simple-search, options). Prints
#           "<dialog>-at <geometry>" for the three, "dialog <title>", "dialog-at <geometry>",
#           "books <count>" and "dialog-after <shown|hidden>".
#   open-folder <missing path> <folder>: the library window's Add File; a path of nothing typed
#           and Enter (open-nothing: the box that says so; Enter closes it), then the folder's
#           path typed over it and Enter. Prints "box <title>", "box-text <OCR of the box>",
#           "dialog-between <shown|hidden>", "books <count>" and "dialog-after <shown|hidden>".
#   wizard-alarm <book> <sound file> <raw output>: a book imported by "/IMPORT=", the options
#           panel's Setup page and its Wizard button: the wizard's four pages (wizard-1 ..
#           wizard-4), each left by Enter on its default button. Then the Alarm page: the alarm
#           ticked, set to the current minute, the sound file typed (alarm-set); the panel closed,
#           the alarm rings (alarm-box). Prints "wizard <title>", "wizard-at <geometry>",
#           "wizard-after <shown|hidden>", "alarm-box <title>", "sound <bytes>" (the raw output's
#           size once it has settled) and "alarm-closed <shown|hidden>".
#   startup-box <books folder>: a start whose books folder cannot be made; its box
#           (startup-box) is answered with Return. Prints "box <title>".
# Each ends with "closed <code>"; the program's own output goes to <output>/<session>.log.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

# The options tree's rows lie 13 pixels apart from y = 412 at the program's default font (Setup is
# row 1, Alarm row 20); the Setup page's Wizard button; the Alarm page's check box, the hours of
# its time picker and the sound file's edit.
tree_row() { xdotool mousemove --window "$main" 120 $((412 + 13 * $1)) click 1; sleep 1; }
# Row $1 of the options tree, clicked, once it shows chosen: the row's right part in a selection
# colour instead of the tree's white (thirty seconds at most, for a busy machine).
choose_tree_row() {
    tree_row "$1"
    tries=0
    while [ "$tries" -lt 60 ]; do
        shot "tree-row-$1"
        colour=$(convert "$out/tree-row-$1.png" -format "%[pixel:p{200,$((412 + 13 * $1))}]" info: 2>/dev/null)
        case "$colour" in ''|'srgb(255,255,255)'|white) ;; *) return ;; esac
        tries=$((tries + 1))
        sleep 0.5
    done
}
WIZARD_X=357; WIZARD_Y=580
# The library window's Options button.
OPTIONS_X=250
ALARM_X=328; ALARM_Y=485
HOURS_X=350; HOURS_Y=481
SOUND_X=460; SOUND_Y=562

case "$session" in
startup-box)
    "$program" "/BOOKS_PATH=$1" >>"$out/$session.log" 2>&1 &
    pid=$!
    box=$(find_window '^Ошибка$')
    echo "box $(xdotool getwindowname "$box" 2>/dev/null)"
    sleep 1
    shot startup-box
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    wait "$pid"
    echo "closed $?"
    exit 0
    ;;
open-file)
    book=$1
    start_program
    library=$(find_window '^Библиотека$')
    sleep 2
    # The library's dialogs place themselves: the search (Ctrl+F) on the main window, the
    # simple search (F3) on the screen, the options (the tool bar's Options button) on the main
    # window. Escape closes each.
    for dialog in search:ctrl+f simple-search:F3 options:; do
        name=${dialog%%:*}
        key=${dialog#*:}
        xdotool windowfocus --sync "$library"
        if [ -n "$key" ]; then
            xdotool key "$key"
        else
            xdotool mousemove --window "$library" "$OPTIONS_X" 34 click 1
        fi
        case "$name" in options) title='^Настройки библиотеки$' ;; *) title='^Поиск книг$' ;; esac
        w=$(find_window "$title")
        echo "$name-at $(geometry "$w" 2>/dev/null)"
        shot "$name"
        xdotool windowfocus --sync "$w" 2>/dev/null
        xdotool key Escape
        window_state "$title" >/dev/null
    done
    # Add File: the first button of the library window's tool bar.
    xdotool mousemove --window "$library" 15 34 click 1
    dialog=$(find_window '^Открыть$')
    echo "dialog $(xdotool getwindowname "$dialog" 2>/dev/null)"
    echo "dialog-at $(geometry "$dialog")"
    sleep 1
    shot open-shown
    # The name edit has the keys when the window shows.
    xdotool type --delay 30 "$book"
    sleep 0.5
    shot open-typed
    xdotool key Return
    wait_books 1 900
    echo "dialog-after $(window_state '^Открыть$')"
    sleep 3
    shot open-imported
    ;;
open-folder)
    missing=$1
    folder=$2
    start_program
    library=$(find_window '^Библиотека$')
    sleep 2
    xdotool mousemove --window "$library" 15 34 click 1
    dialog=$(find_window '^Открыть$')
    sleep 1
    xdotool type --delay 30 "$missing"
    sleep 0.5
    xdotool key Return
    box=$(find_window '^Предупреждение$')
    echo "box $(xdotool getwindowname "$box" 2>/dev/null)"
    sleep 1
    shot_window "$box" open-nothing
    echo "box-text $(convert "$out/open-nothing.png" -resize 200% -colorspace Gray png:- |
        OMP_THREAD_LIMIT=1 timeout 120 tesseract - - -l rus+eng --psm 6 2>/dev/null | tr '\n' ' ')"
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    echo "dialog-between $(window_state '^Открыть$')"
    # The edit keeps the keys; its text is replaced by the folder's path.
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key ctrl+a
    xdotool type --delay 30 "$folder"
    sleep 0.5
    shot open-folder-typed
    xdotool key Return
    wait_books 2 900
    echo "dialog-after $(window_state '^Открыть$')"
    sleep 3
    shot open-folder-imported
    ;;
wizard-alarm)
    book=$1
    sound=$2
    raw=$3
    start_program "/IMPORT=$book"
    wait_books 1 900
    # The import window closes and the book it stored opens.
    import_over 600
    sleep 2
    xdotool windowfocus --sync "$main"
    xdotool key KP_Multiply
    # On a busy machine the panel and its page take their time: the clicks wait for each to show
    # (the panel's grey at its bottom left, then the Setup row chosen).
    shot_until_colour wizard-panel 16x16+0+744 '#efefef' 60
    choose_tree_row 1
    xdotool mousemove --window "$main" "$WIZARD_X" "$WIZARD_Y" click 1
    wizard=$(find_window '^Мастер$' 300)
    echo "wizard $(xdotool getwindowname "$wizard" 2>/dev/null)"
    echo "wizard-at $(geometry "$wizard")"
    for page in 1 2 3 4; do
        sleep 1
        shot "wizard-$page"
        xdotool windowfocus --sync "$wizard" 2>/dev/null
        xdotool key Return
    done
    echo "wizard-after $(window_state '^Мастер$')"
    # With no window manager the keys stay with the closed window until given back.
    xdotool windowfocus --sync "$main"
    tree_row 20
    xdotool mousemove --window "$main" "$ALARM_X" "$ALARM_Y" click 1
    sleep 1
    # The alarm's minute must still be the current one when the panel closes.
    second=$(date +%S)
    [ "${second#0}" -gt 45 ] && sleep $((62 - ${second#0}))
    # One click in the hours, as a person gives it, and the time typed over what the field shows.
    xdotool mousemove --window "$main" "$HOURS_X" "$HOURS_Y" click 1
    sleep 0.5
    xdotool type --delay 150 "$(date +%H%M)"
    xdotool mousemove --window "$main" "$SOUND_X" "$SOUND_Y" click 1
    sleep 0.5
    xdotool type --delay 20 "$sound"
    sleep 1
    shot alarm-set
    # The minute came while the panel was open: the alarm rings once it closes.
    xdotool key KP_Multiply
    box=$(find_window '^Информация$')
    echo "alarm-box $(xdotool getwindowname "$box" 2>/dev/null)"
    sleep 1
    shot alarm-box
    echo "sound $(settled_size "$raw" 20)"
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    echo "alarm-closed $(window_state '^Информация$')"
    ;;
esac
close_program
