#!/bin/sh
# Run inside xvfb-run by the import errors test: "/IMPORT=" of a missing path, an empty file and
# a folder, at the first start and from a second start, the installed program under a new home.
# Arguments: the session (a, b or c), the program, the output folder, the missing path, the
# empty file and the folder (which holds one book).
#   a: first start with the missing path, then second starts with the empty file and the folder
#   b: first start with the empty file, then a second start with the missing path
#   c: first start with the folder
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
        timeout 120 tesseract - - -l "$3" --psm "$4" 2>/dev/null | tr '\n' ' '
}

# The summary box of an import with errors: the windows' order, the box answered, the import
# window's button, the window closed by Escape.
after_errors() {
    step=$1
    box=$(timeout 60 xdotool search --sync --limit 1 --onlyvisible --name '^(Ошибка|Error)$')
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
    sleep 2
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
    sleep 2
    shot first-folder
    close_program
    ;;
esac
exit 0
