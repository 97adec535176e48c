#!/bin/sh
# Run inside xvfb-run by the crash test: one session of the installed program with the home of
# the test, on a 1024 x 768 screen, driven by X key and mouse events. Screenshots of the whole
# screen go to the output folder.
# Arguments: the session, the program, the output folder, then what the session needs:
#   kill <book> <margin>   imports the book by "/IMPORT=", sets the page margin, turns three pages,
#                          waits five seconds and kills the program (SIGKILL)
#   term <margin>          reopens the book read last, sets the page margin, turns two pages and
#                          at once asks the program to end (SIGTERM)
#   after-kill, after-term reopens the book read last and closes by Escape (given once more when
#                          the program still runs 15 s later)
#   term-question <book> <dictionary file>: imports the book by "/IMPORT=", makes the dictionary
#                          (a file of the program's dictionary folder) active on the options
#                          panel's dictionary page, and after seven idle seconds turns two pages
#                          and at once opens the dictionary in its editor, applies a rule there and
#                          asks the program to end (SIGTERM); once the question shows, copies the
#                          book file, "Global.cfg" and the dictionary file into <output>/during;
#                          two seconds later asks again, and two seconds after that answers the
#                          question with Return (Yes) as the person would
# Prints "books <count>" (kill, term-question), "ended <code>" and "temporary-folders-left
# <count>" (kill, term), "closed <code>" and "temporary-folders <count>" (after-*: the program's
# folders in the temporary folder once it has ended); term-question "question shown|none",
# "question-after <seconds from the request>", "question-stands yes|no" (after the second
# request), "answer-to-end <seconds>" and "ended <code>". Screenshots: <session>-view (the view
# before the end, or as reopened); term-question's steps. The program's own output goes to
# <output>/<session>.log.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

temporary_folders() { ls -d "${TMPDIR:-/tmp}"/Lumivex-* 2>/dev/null | wc -l; }

# The options panel (Num *), the proportional font's page (the tree's row 6, the font of the
# scroll view), its page margin box typed over, the panel closed again by its button. Each click
# waits (ten seconds at most) for what it aims at: the panel's grey at its foot, then the row
# chosen in the tree's selection colour; the pages turn once the panel has gone.
set_margin() {
    xdotool key KP_Multiply
    shot_until_colour "$session-panel" 16x16+0+744 '#efefef' 20
    xdotool mousemove --window "$main" 120 490 click 1
    shot_until_colour "$session-page" 60x6+90+487 '#7ab6db' 20
    xdotool mousemove --window "$main" 445 619 click --repeat 2 1
    xdotool key ctrl+a
    xdotool type --delay 50 "$1"
    xdotool key Tab
    sleep 1
    xdotool mousemove --window "$main" 122 751 click 1
    # The panel gone: its foot shows the page again.
    tries=0
    while [ "$tries" -lt 20 ]; do
        shot "$session-panel-closed"
        [ "$(convert "$out/$session-panel-closed.png" -format '%[pixel:p{8,752}]' info: 2>/dev/null)" = \
            'srgb(239,239,239)' ] || break
        tries=$((tries + 1))
        sleep 0.5
    done
    sleep 0.5
}

# Page Down n times on the reading surface.
turn_pages() {
    xdotool mousemove --window "$main" 500 200
    xdotool windowfocus --sync "$main"
    n=0
    while [ "$n" -lt "$1" ]; do
        xdotool key Page_Down
        sleep 0.5
        n=$((n + 1))
    done
    sleep 1
}

# Sends signal $1 and waits up to a minute for the end; prints its code and the temporary folders
# the run left.
end_by() {
    kill "-$1" "$pid"
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 600 ]; do tries=$((tries + 1)); sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        shot "$session-end-timeout"
        kill -KILL "$pid"
    fi
    wait "$pid"
    echo "ended $?"
    echo "temporary-folders-left $(($(temporary_folders) - before))"
}

# Seconds since the moment $1 (date +%s.%N).
seconds_since() { printf %.2f "$(echo "$(date +%s.%N) - $1" | bc)"; }

# The options panel's dictionary page (the tree's row 15): the first dictionary of the Available
# list moved to Active by the arrow between them, and chosen there. Each click waits for what it
# aims at: the panel, the row in the tree's selection colour, the dictionary chosen in Active.
activate_dictionary() {
    xdotool key KP_Multiply
    shot_until_colour "$session-panel" 16x16+0+744 '#efefef' 20
    xdotool mousemove --window "$main" 120 607 click 1
    shot_until_colour "$session-page" 60x6+90+604 '#7ab6db' 20
    xdotool mousemove --window "$main" 276 450 click 1
    sleep 0.5
    xdotool mousemove --window "$main" 450 552 click 1
    sleep 0.5
    xdotool mousemove --window "$main" 500 450 click 1
    shot_until_colour "$session-active" 100x4+470+450 '#2f8cc5' 20
}

# In the dictionary editor ($editor): the rule "b=B" typed into its two fields and applied
# (Ctrl+E).
apply_rule() {
    xdotool mousemove --window "$editor" 95 412 click 1
    xdotool type b
    xdotool mousemove --window "$editor" 443 412 click 1
    xdotool type B
    xdotool key ctrl+e
    sleep 0.5
}

before=$(temporary_folders)
case "$session" in
kill)
    start_program "/IMPORT=$1"
    wait_books 1 900
    # The import window closes and the book it stored opens.
    import_over 600
    sleep 2
    xdotool windowfocus --sync "$main"
    set_margin "$2"
    turn_pages 3
    shot "$session-view"
    sleep 5
    end_by KILL
    ;;
term)
    start_program
    sleep 4
    xdotool windowfocus --sync "$main"
    set_margin "$1"
    turn_pages 2
    shot "$session-view"
    end_by TERM
    ;;
term-question)
    start_program "/IMPORT=$1"
    wait_books 1 900
    import_over 600
    sleep 2
    xdotool windowfocus --sync "$main"
    activate_dictionary
    # Seven idle seconds leave the delayed save nothing to do; the place of the pages turned then
    # is saved only by the request: the editor opens within the three seconds after which the
    # delayed save would come, and holds it off.
    sleep 7
    xdotool key Page_Down
    sleep 0.5
    xdotool key Page_Down
    sleep 1
    # The Edit button below the Active list.
    xdotool mousemove --window "$main" 661 719 click 1
    editor=$(find_window '^Правка словаря произношения$' 100)
    apply_rule
    shot "$session-edited"
    asked=$(date +%s.%N)
    kill -TERM "$pid"
    question=$(find_window '^Подтверждение$' 100)
    if [ -n "$question" ]; then echo "question shown"; else echo "question none"; fi
    echo "question-after $(seconds_since "$asked")"
    mkdir -p "$out/during"
    cp "$books"/*.ibk "$books/Global.cfg" "$2" "$out/during/"
    sleep 2
    kill -TERM "$pid" 2>/dev/null
    sleep 2
    shot "$session-question"
    stands=no
    if [ -n "$question" ] && kill -0 "$pid" 2>/dev/null &&
        search_windows --onlyvisible --name '^Подтверждение$' | grep -qx "$question"; then
        stands=yes
    fi
    echo "question-stands $stands"
    answered=$(date +%s.%N)
    if [ "$stands" = yes ]; then
        xdotool windowfocus --sync "$question"
        xdotool key Return
    fi
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 600 ]; do tries=$((tries + 1)); sleep 0.05; done
    echo "answer-to-end $(seconds_since "$answered")"
    if kill -0 "$pid" 2>/dev/null; then
        shot "$session-end-timeout"
        kill -KILL "$pid"
    fi
    wait "$pid"
    echo "ended $?"
    ;;
after-*)
    start_program
    sleep 4
    xdotool windowfocus --sync "$main"
    xdotool mousemove --window "$main" 500 200
    sleep 1
    shot "$session-view"
    close_program 15
    echo "temporary-folders $(temporary_folders)"
    ;;
esac
exit 0
