#!/bin/sh
# Run inside xvfb-run by the import errors test: "/IMPORT=" of a missing path, an empty file and
# a folder, at the first start and from a second start, the installed program under a new home;
# a damaged ZIP; an import killed and the start after it; Escape in the unpacking of a large
# ZIP member; books that name one piece of data many times.
# Arguments: the session, the program, the output folder, then the session's own:
#   a <missing> <empty> <folder>: first start with the missing path, then second starts with the
#      empty file and the folder (which holds one book)
#   b <missing> <empty> <folder>: first start with the empty file, then a second start with the
#      missing path
#   c <missing> <empty> <folder>: first start with the folder
#   d <archive>: first start with a ZIP archive cut short
#   e <text>: first start with a large text, killed (SIGKILL) once its book is being written;
#      then a start of its own. Prints "writing <count>" (the hidden files being written),
#      "left <count>" (after the kill) and "after <count>" (once the next start shows its
#      window); the count is of the books folder's hidden files of the text's book.
#   f <archive>: first start with a ZIP archive of one large member, big.txt; Escape once the file
#      bar shows how far its reading is. Prints "bar <yes|no>", "stopped <milliseconds from the
#      key to the window's end>", "temporary <files in the program's temporary folders>" and
#      "books <count>".
#   g <missing> <book>: a start without files, then a second start with the missing path, whose
#      import window stays with its log once the box is answered; while it is there, a third
#      start with the book. Prints "handed-over <exit code> <seconds>" (the third start's),
#      "log-open <books>" (the books folder's book files while the log is on screen), and
#      "books <count>" once the log window is closed.
#   i <large> <book>: first start with a large text; while its import runs, a second start with
#      the book. Prints "handed-over <exit code> <seconds>" (the second start's), "importing
#      <yes|no>" (the first import's window still on screen as the second start ended) and
#      "books <count>" once both books are filed.
#   h <file>...: for each file, a start with that file alone; the import runs to its end (the
#      summary box answered, when it comes). Prints per file, its step being the file's name:
#      "<name> ended <box|closed|timeout>", "<name> seconds <from the start to the end>",
#      "<name> peak <the program's peak resident size in KiB>", "<name> books <the books
#      folder's book files after it>", "<name> bytes <their size together>" and "<name> closed
#      <code>".
# Prints for each import with errors "<step> stack=<windows from the top down>" and "<step>
# button=<OCR of the import window's button>" after the box; for each folder "books <count>";
# and "closed <code>". Screenshots are <step>*.png.
session=$1
program=$2
out=$3
missing=$4
empty=$5
folder=$6
. "$QIV_SESSION_LIB"

# A start with no book to open shows the library window over the main window: its button on the
# main window's tool bar hides it, so that Escape reaches the main window.
hide_library() {
    search_windows --onlyvisible --name '^Библиотека$' >/dev/null || return
    xdotool mousemove --window "$main" 16 18 click 1
    tries=0
    while search_windows --onlyvisible --name '^Библиотека$' >/dev/null && [ "$tries" -lt 50 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
}

# The books folder's hidden files of the book $book (a name without ".ibk") being written.
hidden_books() { ls -A "$books" 2>/dev/null | grep -c "^\\.$book\\.ibk\\..*\\.tmp\$"; }

# The names of the top-level windows that are shown, from the top down, joined by "|".
stack() {
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "\([^"]*\)".*/\1 \2/p' | while read -r id name; do
        xwininfo -id "$id" | grep -q IsViewable && printf '%s|' "$name"
    done
}

# Tesseract's reading of an area of a picture on one line: $2 the area (ImageMagick's
# geometry), $3 the languages, $4 the page mode (6 a block of text, 7 one line).
ocr() {
    convert "$1" -crop "$2" +repage -resize 150% -colorspace Gray png:- |
        OMP_THREAD_LIMIT=1 timeout 120 tesseract - - -l "$3" --psm "$4" 2>/dev/null | tr '\n' ' '
}

# The summary box of an import with errors: the windows' order, the box answered, the import
# window's button, the window closed by Escape.
after_errors() {
    step=$1
    box=$(find_window '^(Ошибка|Error)$' 600)
    sleep 1
    echo "$step stack=$(stack)"
    shot "$step"
    # The import window is the one the box was shown for: the active one under it.
    window=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "\([^"]*\)".*/\1/p' | while read -r id; do
        [ "$id" = "$(printf '0x%x' "$box")" ] && continue
        xwininfo -id "$id" | grep -q IsViewable && { echo "$id"; break; }
    done)
    # Without a window manager the focus is set at once; --sync would wait for an event that
    # never comes.
    xdotool windowfocus "$box"
    sleep 0.3
    xdotool key Return
    sleep 1
    shot_window "$window" "$step-closing"
    # The button, at the middle of the bottom (the log's lines are the unit tests' to read).
    echo "$step button=$(ocr "$out/$step-closing.png" 160x34+232+384 rus 7)"
    xdotool windowfocus "$window"
    sleep 0.3
    xdotool key Escape
    sleep 1
}

second_start() {
    "$program" "$1" >>"$out/$session.log" 2>&1
}

case "$session" in
a)
    start_program "/IMPORT=$missing"
    after_errors first-missing
    second_start "/IMPORT=$empty"
    after_errors second-empty
    second_start "/IMPORT=$folder"
    wait_books 1 600
    import_over 600
    sleep 1
    shot second-folder
    close_program
    ;;
b)
    start_program "/IMPORT=$empty"
    after_errors first-empty
    second_start "/IMPORT=$missing"
    after_errors second-missing
    close_program
    ;;
c)
    start_program "/IMPORT=$folder"
    wait_books 2 600
    import_over 600
    sleep 1
    shot first-folder
    close_program
    ;;
d)
    start_program "/IMPORT=$4"
    after_errors first-damaged
    close_program
    ;;
e)
    book=$(basename "$4" .txt)
    "$program" "/IMPORT=$4" >>"$out/$session.log" 2>&1 &
    pid=$!
    tries=0
    while [ "$(hidden_books)" -eq 0 ] && [ "$tries" -lt 1200 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    echo "writing $(hidden_books)"
    kill -KILL "$pid"
    wait "$pid"
    echo "left $(hidden_books)"
    start_program
    sleep 1
    echo "after $(hidden_books)"
    hide_library
    close_program
    ;;
f)
    start_program "/IMPORT=$4"
    import=$(search_windows --sync --limit 1 --onlyvisible --name '^(Импорт|Importing)\.\.\.$')
    # The file bar, 16 pixels high below the overall bar, fills white as the member is read (its
    # unpacking takes a second or two, the import of its text minutes): screenshots until its area
    # holds white (at most two minutes, however busy the machine).
    eval "$(xdotool getwindowgeometry --shell "$import")"
    area="$((WIDTH - 16))x16+$((X + 8))+$((Y + 56))"
    bar=no
    deadline=$(($(date +%s) + 120))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        shot reading
        white=$(convert "$out/reading.png" -crop "$area" +repage -fill black +opaque '#FFFFFF' \
            -format '%[fx:mean>0]' info: 2>/dev/null)
        [ "$white" = 1 ] && { bar=yes; break; }
        sleep 0.2
    done
    echo "bar $bar"
    # Milliseconds from the key to the window's end, by the clock.
    pressed=$(date +%s%3N)
    xdotool key Escape
    while search_windows --onlyvisible --name '^(Импорт|Importing)\.\.\.$' >/dev/null &&
        [ "$(($(date +%s%3N) - pressed))" -lt 60000 ]; do
        sleep 0.05
    done
    echo "stopped $(($(date +%s%3N) - pressed))"
    echo "temporary $(find "$TMPDIR" -path '*/Lumivex-*' -type f | wc -l)"
    echo "books $(ls -A "$books" | grep -c '\.ibk\|\.tmp$')"
    hide_library
    close_program
    ;;
g)
    start_program
    hide_library
    second_start "/IMPORT=$4"
    box=$(find_window '^(Ошибка|Error)$' 600)
    xdotool windowfocus "$box"
    sleep 0.3
    xdotool key Return
    log=$(find_window '^(Импорт|Importing)\.\.\.$' 100)
    sleep 1
    began=$(date +%s)
    second_start "/IMPORT=$5"
    echo "handed-over $? $(($(date +%s) - began))"
    echo "log-open $(ls "$books"/*.ibk 2>/dev/null | wc -l)"
    shot log-open
    xdotool windowfocus "$log"
    sleep 0.3
    xdotool key Escape
    wait_books 1 600
    import_over 600
    sleep 1
    shot after-log
    hide_library
    close_program
    ;;
i)
    start_program "/IMPORT=$4"
    find_window '^(Импорт|Importing)\.\.\.$' 600 >/dev/null
    began=$(date +%s)
    second_start "/IMPORT=$5"
    echo "handed-over $? $(($(date +%s) - began))"
    if search_windows --onlyvisible --name '^(Импорт|Importing)\.\.\.$' >/dev/null; then
        echo "importing yes"
    else
        echo "importing no"
    fi
    wait_books 2 3000
    import_over 600
    sleep 1
    shot after-both
    hide_library
    close_program
    ;;
h)
    shift 3  # the session, the program, the output folder
    for file in "$@"; do
        name=$(basename "$file")
        began=$(date +%s)
        before=$(ls "$books"/*.ibk 2>/dev/null | wc -l)
        start_program "/IMPORT=$file"
        # The end of the import: its summary box, or its window gone (seen first, or never seen
        # while a book came, or within half a minute). Ten minutes at most, however busy the
        # machine.
        seen=0 ended=timeout tries=0
        while [ "$tries" -lt 6000 ]; do
            if search_windows --onlyvisible --name '^(Ошибка|Error)$' >/dev/null; then
                ended=box; break
            fi
            if search_windows --onlyvisible --name '^(Импорт|Importing)\.\.\.$' >/dev/null; then
                seen=1
            elif [ "$seen" = 1 ] || [ "$tries" -ge 300 ] ||
                [ "$(ls "$books"/*.ibk 2>/dev/null | wc -l)" -gt "$before" ]; then
                ended=closed; break
            fi
            tries=$((tries + 1))
            sleep 0.1
        done
        echo "$name ended $ended"
        echo "$name seconds $(($(date +%s) - began))"
        echo "$name peak $(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")"
        [ "$ended" = box ] && after_errors "$name" >/dev/null
        echo "$name books $(ls "$books"/*.ibk 2>/dev/null | wc -l)"
        echo "$name bytes $(cat "$books"/*.ibk 2>/dev/null | wc -c)"
        hide_library
        # Not in a command substitution: its shell could not wait for the program.
        close_program >"$out/$name-closed.txt"
        echo "$name $(cat "$out/$name-closed.txt")"
    done
    ;;
esac
exit 0
