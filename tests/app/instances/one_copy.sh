#!/bin/sh
# Run inside xvfb-run by the one-copy test: one person's session of the installed program on a
# display of its own, with no window manager. Arguments: the session, the program, the output
# folder, "runtime" (keep XDG_RUNTIME_DIR) or "no-runtime" (unset it), then what the session
# needs:
#   running <stop file>: starts the program, prints "ready" once its window shows, keeps it
#           running until the stop file exists (ten minutes at most), then prints "books <count>"
#           of its books folder and "closed <code>".
#   second <book>: starts the program with "/IMPORT=<book>"; prints "window yes" when a window of
#           its own shows on this display within two minutes, else "window no" and "ended
#           <code>"; with a window, "books <count>" once the book is stored and "closed <code>".
# The program's own output goes to <output>/<session>.log.
session=$1
program=$2
out=$3
runtime=$4
shift 4
[ "$runtime" = no-runtime ] && unset XDG_RUNTIME_DIR
. "$QIV_SESSION_LIB"

case "$session" in
running)
    stop=$1
    start_program
    echo ready
    tries=0
    while [ ! -e "$stop" ] && [ "$tries" -lt 6000 ]; do tries=$((tries + 1)); sleep 0.1; done
    # A book handed over would be stored by now: the other session has ended.
    wait_books 1 30
    close_program
    ;;
second)
    book=$1
    "$program" "/IMPORT=$book" >>"$out/$session.log" 2>&1 &
    pid=$!
    main=
    tries=0
    while [ -z "$main" ] && kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 1200 ]; do
        main=$(search_windows --onlyvisible --limit 1 --name "$title")
        tries=$((tries + 1))
        sleep 0.1
    done
    if [ -z "$main" ]; then
        echo "window no"
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
        wait "$pid"
        echo "ended $?"
        exit 0
    fi
    echo "window yes"
    wait_books 1 900
    # The import window closes and the book it stored opens.
    import_over 600
    sleep 2
    close_program
    ;;
esac
exit 0
