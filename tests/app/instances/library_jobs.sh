#!/bin/sh
# Run inside xvfb-run by the library jobs test: the installed program under a new home whose books
# folder holds the test's books; the library window's long jobs over them, what comes while
# they run, and its commands on the book being read.
# Arguments: the session, the program, the output folder, then what the session needs:
#   close-during-repack   "Repack the Books", and the main window's Exit button while it runs
#   term-during-repack    "Repack the Books", and a request to end (SIGTERM) a second into it
#   term-during-audio <voice item> <folder>: "Export the Books to WAV/MP3 Files" with the voice
#                         chosen, started with the dialog's Start Export (into <folder>, which
#                         the configuration names), and a request to end once the first book's
#                         own file (not a part's "0000.wav" beside it) holds encoded samples: a
#                         file of no samples is never left behind
#   clipboard-during-repack <text>: the text copied (xclip) while "Repack the Books" runs, which
#                         Escape then stops
#   refused-during-repack "Repack the Books", a click on the grid while it runs (the library
#                         window's pictures before and after the click), then Escape
#   repack-progress <book>: <book> (a book file) imported by "/IMPORT=", so that the catalogue
#                         lists it after the books of the folder; "Repack the Books" over all
#                         books, the progress window shot until it goes
#   percent <book>|- stay|move: <book> imported by "/IMPORT=" (-: the book read last reopens),
#                         "Set Percent at 100%" on it in the library window, the library window
#                         closed by its close button; with move, Page Up on the reading view;
#                         the program closed by its Exit button
# Prints "repacking <title of the progress window>" (or "exporting <title of the job window>")
# once the job shows its progress; close-during-repack "closing <its title after the Exit
# button>"; the term sessions "seconds <from the request to the end>" (the file "asked" in the
# output folder marks the request's moment); clipboard-during-repack
# "books-during <book files of the clipboard's text a few seconds after the copy>" (and
# "running" while the job still runs) and "books-after <the same once the job has ended>";
# refused-during-repack "library <geometry>"; repack-progress "progress-shots <count>"
# (progress-last.png is the last of them); every session "closed <code>". Screenshots are
# <step>.png.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

# The id of the visible window named $1 once there is one (ten seconds at most).
window_named() {
    tries=0
    until id=$(search_windows --onlyvisible --name "^$1\$" | head -n 1) && [ -n "$id" ]; do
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

# Waits up to $2 tenths of a second for window $1 to go.
window_gone() {
    tries=0
    while search_windows --onlyvisible --name '' | grep -qx "$1"; do
        tries=$((tries + 1))
        [ "$tries" -gt "$2" ] && return
        sleep 0.1
    done
}

# The library window ($library), which a new user's start shows (within a minute), else opened
# by the main window's Library button; a click on the grid's first row gives it the keys (and
# chooses that book).
library_grid() {
    library=$(find_window "$library_title" 600)
    if [ -z "$library" ]; then
        button 16
        library=$(search_windows --sync --limit 1 --onlyvisible --name "$library_title")
    fi
    sleep 1
    xdotool mousemove --window "$library" 300 80 click 1
    sleep 0.5
}

# The item $2 of the library window's menu at x $1 (its first item is 1), taken with Return.
menu_item() {
    xdotool mousemove --window "$library" "$1" 10 click 1
    sleep 1
    shot menu
    i=0
    while [ "$i" -lt "$2" ]; do xdotool key Down; i=$((i + 1)); done
    xdotool key Return
}

# Every book of the grid selected: Ctrl+A once the grid has the keys.
select_all_books() {
    library_grid
    xdotool key ctrl+a
    sleep 0.5
}

# Every book selected, "Правка", the menu bar's second menu, then its tenth item, "Перепаковать
# книги"; prints the progress window's title once it shows ($progress).
start_repack() {
    select_all_books
    menu_item 60 10
    progress=$(window_named 'Перепаковка')
    echo "repacking $(xdotool getwindowname "$progress" 2>/dev/null)"
    shot repacking
}

# Whether the repack's progress window is still on the screen.
progress_shown() { search_windows --onlyvisible --name '^Перепаковка$' | grep -qx "$progress"; }

# Waits up to two minutes for the program to end; prints its exit code.
program_ended() {
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            shot "$session-end-timeout"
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

# The book files the clipboard's text became ("ClipBoard - <date>").
clipboard_books() { ls "$books" 2>/dev/null | grep -c '^ClipBoard'; }

# Asks the program to end (SIGTERM), the moment marked by the file "asked" in the output folder;
# prints how it ended and the seconds it took.
terminate() {
    touch "$out/asked"
    asked=$(date +%s.%N)
    kill -TERM "$pid"
    program_ended
    echo "seconds $(printf %.2f "$(echo "$(date +%s.%N) - $asked" | bc)")"
}

# The program started with "/IMPORT=$1", once it has opened the book ("-": started without).
start_reading() {
    if [ "$1" = - ]; then
        start_program
    else
        start_program "/IMPORT=$1"
        # The import's window first (ten seconds at most: a quick import may have come and
        # gone), then its end: on a busy machine the window can show after the main window, and
        # a book opened after the Library button would raise the main window over the library.
        tries=0
        until search_windows --onlyvisible --name '^(Импорт|Importing)\.\.\.$' >/dev/null; do
            tries=$((tries + 1))
            [ "$tries" -ge 100 ] && break
            sleep 0.1
        done
        import_over 600
    fi
    sleep 2
}

case "$session" in
close-during-repack)
    start_program
    start_repack
    # The main window's Exit button, at the right end of its tool bar.
    button -18
    echo "closing $(name_becomes "$progress" 'Закрытие после текущей книги')"
    shot closing
    program_ended
    ;;
term-during-repack)
    start_program
    start_repack
    sleep 1
    terminate
    ;;
term-during-audio)
    start_program
    select_all_books
    # "Экспорт", the menu bar's sixth menu, then its eighth item, "Экспорт книг в файлы WAV/MP3".
    menu_item 290 8
    dialog=$(window_named 'Экспорт книг в файлы WAV/MP3')
    sleep 2
    # The voice box, at the top of the dialog.
    choose_item 362 49 "$dialog" "$1"
    shot audio-dialog
    # Return presses "Start Export".
    xdotool key Return
    job=$(window_named 'Идёт экспорт в звуковые файлы')
    echo "exporting $(xdotool getwindowname "$job" 2>/dev/null)"
    # Speech is slow on a busy machine: the request waits for the book's file to pass a WAV
    # header's 44 bytes (two minutes at most).
    tries=0
    until find "$2" -type f -size +44c ! -name '[0-9][0-9][0-9][0-9].wav' | grep -q .; do
        tries=$((tries + 1))
        [ "$tries" -ge 1200 ] && break
        sleep 0.1
    done
    shot exporting
    terminate
    ;;
clipboard-during-repack)
    start_program
    start_repack
    printf '%s' "$1" | xclip -selection clipboard
    sleep 3
    shot copied
    running=$(search_windows --onlyvisible --name '^Перепаковка$' | head -n 1)
    echo "books-during $(clipboard_books)${running:+ running}"
    # Escape stops the job after the book in hand.
    xdotool key Escape
    window_gone "$progress" 600
    tries=0
    while [ "$(clipboard_books)" -eq 0 ] && [ "$tries" -lt 600 ]; do tries=$((tries + 1)); sleep 0.1; done
    import_over 600
    echo "books-after $(clipboard_books)"
    shot after
    close_program
    ;;
refused-during-repack)
    start_program
    start_repack
    echo "library $(geometry "$library")"
    shot_window "$library" before-click
    xdotool mousemove --window "$library" 300 120 click 1
    sleep 0.5
    shot_window "$library" after-click
    xdotool key Escape
    window_gone "$progress" 600
    close_program
    ;;
repack-progress)
    start_reading "$1"
    # The Library button.
    button 16
    start_repack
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
    program_ended
    ;;
percent)
    start_reading "$1"
    # The Library button, the book chosen in the grid, "Установить процент 100%".
    button 16
    library_grid
    menu_item 60 7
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
    program_ended
    ;;
esac
exit 0
