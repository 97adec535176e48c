#!/bin/sh
# Run inside xvfb-run by the outside collections test: sessions of the installed program under one
# home, with no window manager, on a 1024 x 768 screen, driven by X mouse and key events
# (xdotool). The library window's "Collections" menu is opened by its title and its items are
# clicked by their rows (a disabled item takes no click, and its dialog does not come).
# Arguments: the session, the program, the output folder, then:
#   first  <plain folder> <catalogue> <library folder>: "Connect External Library" on a folder of
#          books that are no book files: prints "plain-box <title of the box shown>", then
#          "plain-disconnect <shown|hidden>" (the dialog of "Disconnect External Library"); then
#          "Connect MyHomeLib Library" on the catalogue: "home-total <books>".
#   second (nothing): "restart-total <books>", "disconnect <shown|hidden>" (the dialog of
#          "Disconnect MyHomeLib Library"), OK there: "after-total <books>", the item again:
#          "disconnect-again <shown|hidden>".
#   third  (nothing): "third-total <books>", "disconnect-third <shown|hidden>".
# <books> is the status bar's "total books" as Tesseract reads it. Each session ends with
# "closed <code>"; screenshots are <step>.png, the program's own output <output>/<session>.log.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

# "shown" when a window titled $1 comes within three seconds, else "hidden".
comes() { [ -n "$(find_window "$1" 30)" ] && echo shown || echo hidden; }

# The number after "Всего книг:" in the library window's status bar as Tesseract reads it.
total_books() {
    import -window "$library" "$out/status.png"
    convert "$out/status.png" -crop 320x22+0+578 +repage -resize 200% -colorspace Gray png:- |
        timeout 120 tesseract - - -l rus --psm 7 2>/dev/null | sed -n 's/.*Всего книг: *\([0-9]*\).*/\1/p'
}

# Waits up to $1 seconds for the total to read $2; prints what it read last.
wait_total() {
    tries=0
    while :; do
        now=$(total_books)
        [ "$now" = "$2" ] && break
        tries=$((tries + 1))
        [ "$tries" -ge "$1" ] && break
        sleep 1
    done
    echo "$now"
}

# Item $1 (from 0) of the "Collections" menu: the menu opens under its title, its rows lie 22
# pixels apart.
collections_item() {
    xdotool mousemove --window "$library" 364 8 click 1
    sleep 0.7
    xdotool mousemove --window "$library" 426 $((29 + 22 * $1)) click 1
}

# Types the texts into a dialog's edits in turn (a Browse button stands between two edits).
fill() {
    first=1
    for text in "$@"; do
        [ "$first" = 1 ] || xdotool key Tab Tab
        first=0
        xdotool type --delay 20 "$text"
    done
}

start_program
library=$(find_window "$library_title" 300)

case "$session" in
first)
    plain=$1
    catalogue=$2
    folder=$3
    collections_item 0
    find_window '^Подключить внешнюю библиотеку$' 50 >/dev/null
    fill "$plain" "Plain"
    xdotool key Return
    box=$(find_window '^(Ошибка|Error)$' 300)
    echo "plain-box $(xdotool getwindowname "$box" 2>/dev/null)"
    shot plain-box
    xdotool key Return
    collections_item 1
    echo "plain-disconnect $(comes '^Отключить внешнюю библиотеку$')"
    xdotool key Escape
    collections_item 8
    find_window '^Подключить библиотеку MyHomeLib$' 50 >/dev/null
    fill "$catalogue" "$folder" "Home"
    xdotool key Return
    echo "home-total $(wait_total 30 6)"
    shot home-connected
    ;;
second)
    echo "restart-total $(wait_total 30 6)"
    shot home-restarted
    collections_item 9
    echo "disconnect $(comes '^Отключить библиотеку MyHomeLib$')"
    shot disconnect-dialog
    xdotool key Return
    echo "after-total $(wait_total 30 0)"
    collections_item 9
    echo "disconnect-again $(comes '^Отключить библиотеку MyHomeLib$')"
    xdotool key Escape
    ;;
third)
    echo "third-total $(wait_total 5 0)"
    collections_item 9
    echo "disconnect-third $(comes '^Отключить библиотеку MyHomeLib$')"
    xdotool key Escape
    ;;
esac
close_program
exit 0
