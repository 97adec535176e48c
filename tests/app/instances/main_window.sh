#!/bin/sh
# Run inside xvfb-run by the main window test: one session of the installed program, with no
# window manager, driven by X key and mouse events (xdotool); screenshots in the output folder.
# Arguments: the session, the program, the output folder, then what the session needs:
#   walk          (nothing) a new user's first start: the library window, a click on the main
#                 window, the context menu, each tool button, F1 with an xdg-open that fails,
#                 then with one that records its argument; the library window is left moved to
#                 200,120
#   again         (nothing) the second start: the library window's place, F1 with an xdg-open
#                 that fails; ends by the Exit button
#   clipboard-1   <text> <secret text> <helper>: the text copied by xclip, then the secret one
#                 by the helper, which marks it as a password manager does
#   clipboard-2   <text> <colour>: copied while the main window is minimised; prints where the
#                 view's upper part holds the colour (the text's) once it does
#   clipboard-0   <text>
# Prints one line per step that the test checks, "<step> <what>"; help-box-window.png is the box
# of the second start's F1. The program's own output goes to <output>/<session>.log.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

# The visible windows of the program other than the main and the library window, one id a line
# (the context menu and the boxes). Titled or not: a menu has no title of its own.
others() {
    for w in $(search_windows --onlyvisible --classname ''); do
        [ "$w" = "$main" ] && continue
        name=$(xdotool getwindowname "$w" 2>/dev/null)
        [ -z "$name" ] && continue # not the program's: its windows all have a name
        echo "$name" | grep -qE "$library_title" || echo "$w"
    done
}

# "shown" or "hidden": the library window's state once it is $1, or after three seconds.
library_state() {
    want=$1
    tries=0
    while [ "$tries" -lt 30 ]; do
        if search_windows --onlyvisible --name "$library_title" >/dev/null; then now=shown; else now=hidden; fi
        [ "$now" = "$want" ] && break
        tries=$((tries + 1))
        sleep 0.1
    done
    echo "$now"
}

# Waits up to three seconds for the main window's geometry to differ from $1; prints it.
geometry_change() {
    tries=0
    while [ "$tries" -lt 30 ]; do
        now=$(geometry "$main")
        [ "$now" != "$1" ] && break
        tries=$((tries + 1))
        sleep 0.1
    done
    echo "$now"
}

# A click on the tool bar's information panel, held a moment: the main window takes the keys.
# Each change of full screen makes the window anew, and with no window manager nothing gives
# the new one the keys.
focus_main() {
    xdotool mousemove --window "$main" 250 10 mousedown 1
    sleep 0.1
    xdotool mouseup 1
    sleep 0.2
}

# A click on the view, after one on the main window: the view takes the keys.
focus_view() {
    focus_main
    xdotool mousemove --window "$main" 500 400 mousedown 1
    sleep 0.1
    xdotool mouseup 1
    sleep 0.2
}

# xdg-open as the desktop's opener: one that writes its arguments to a file, or one that fails.
opener() {
    mkdir -p "$out/bin"
    case "$1" in
    record) printf '#!/bin/sh\necho "$@" >>"%s/xdg-open.txt"\n' "$out" >"$out/bin/xdg-open" ;;
    fail) printf '#!/bin/sh\nexit 1\n' >"$out/bin/xdg-open" ;;
    esac
    chmod +x "$out/bin/xdg-open"
    PATH="$out/bin:$PATH"
    export PATH
}

# Tool bar buttons by their centres: from the left, and from the right edge for those at the
# right end.
library_button=16
scroll_button=47
options_button=78
bookmark_button=109
bookmarks_button=140
text_mode_button=171
minimize_button=-80
full_screen_button=-49
exit_button=-18

case "$session" in
walk)
    opener record
    start_program
    # A new user starts with the library window open.
    library=$(search_windows --sync --limit 1 --onlyvisible --name "$library_title")
    echo "library-first $(geometry "$library")"
    shot library-first
    # A click on the main window (its tool bar's information panel) closes it.
    xdotool mousemove --window "$main" 250 10 click 1
    echo "click-first $(library_state hidden)"
    button $library_button
    echo "button-library $(library_state shown)"
    # Closing a window gives up its window-system window: a showing has a new one.
    library=$(search_windows --sync --limit 1 --onlyvisible --name "$library_title")
    echo "library-button $(geometry "$library")"
    shot library-button
    # The library window takes the activation itself, as under a window manager: a click on the
    # main window closes it.
    sleep 0.2
    xdotool mousemove --window "$main" 250 10 click 1
    echo "click-button $(library_state hidden)"
    # The Library button on a shown library window: the press activates the main window, and the
    # button's click alone decides: the library window goes and stays away.
    button $library_button
    library_state shown >/dev/null
    sleep 0.2
    button $library_button
    # Waits the three seconds for it to come back: it must not.
    echo "button-hides $(library_state shown)"
    # The context menu on the view; Escape closes it.
    xdotool mousemove --window "$main" 500 400 click 3
    tries=0
    while [ -z "$(others)" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    echo "menu $(others | wc -l)"
    shot menu
    xdotool key Escape
    tries=0
    while [ -n "$(others)" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    echo "menu-escape $(others | wc -l)"
    # Each button of the tool bar once; the disabled ones do nothing.
    button $scroll_button
    sleep 0.5
    button $scroll_button
    for x in $options_button $bookmark_button; do
        button "$x"
        sleep 0.2
    done
    # The bookmarks button shows the bookmarks window; Escape closes it.
    button $bookmarks_button
    tries=0
    while [ -z "$(others)" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    bookmarks=$(others | head -n 1)
    echo "bookmarks-window $(xdotool getwindowname "$bookmarks" 2>/dev/null)"
    xdotool windowfocus --sync "$bookmarks" 2>/dev/null
    xdotool key Escape
    tries=0
    while [ -n "$(others)" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    button $text_mode_button
    sleep 0.2
    echo "buttons $(others | wc -l)"
    # A new user starts in full screen: the button leaves it and enters it again.
    full=$(geometry "$main")
    echo "full-screen $full"
    button $full_screen_button
    windowed=$(geometry_change "$full")
    echo "windowed $windowed"
    shot windowed
    button $full_screen_button
    echo "full-screen-again $(geometry_change "$windowed")"
    # F1 with no browser (an xdg-open that fails): the box, and after it the window in full
    # screen as it was. F1 is the context menu's key, which the view takes when it has the focus:
    # after the changes of full screen a click gives it back.
    opener fail
    focus_view
    before=$(geometry "$main")
    xdotool key F1
    tries=0
    while [ -z "$(others)" ] && [ "$tries" -lt 50 ]; do tries=$((tries + 1)); sleep 0.1; done
    box=$(others | head -n 1)
    echo "help-fail-box $(xdotool getwindowname "$box" 2>/dev/null)"
    [ -n "$box" ] && xdotool windowfocus --sync "$box" key Return
    tries=0
    while [ -n "$(others)" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    tries=0
    while [ "$(geometry "$main")" != "$before" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    echo "help-fail-before $before"
    echo "help-fail-after $(geometry "$main")"
    shot help-fail-after
    # F1 leaves full screen and hands the help page to xdg-open.
    opener record
    focus_view
    xdotool key F1
    tries=0
    while [ ! -s "$out/xdg-open.txt" ] && [ "$tries" -lt 50 ]; do tries=$((tries + 1)); sleep 0.1; done
    echo "help $(cat "$out/xdg-open.txt" 2>/dev/null)"
    echo "help-boxes $(others | wc -l)"
    # The library window moved, as a person would drag it, for the next start.
    button $library_button
    echo "button-library-again $(library_state shown)"
    library=$(search_windows --sync --limit 1 --onlyvisible --name "$library_title")
    xdotool windowmove --sync "$library" 200 120
    echo "library-moved $(geometry "$library")"
    shot library-moved
    # Last: with no window manager nothing minimises the window, and as far as the program
    # knows it stays minimised, which holds the library window back. The button must do no harm.
    button $minimize_button
    focus_main
    close_program
    ;;
again)
    opener fail
    start_program
    library=$(search_windows --sync --limit 1 --onlyvisible --name "$library_title")
    echo "library-again $(geometry "$library")"
    shot library-again
    xdotool mousemove --window "$main" 250 10 click 1
    echo "click-again $(library_state hidden)"
    # A help page that cannot be opened is told in a box.
    focus_view
    xdotool key F1
    tries=0
    while [ -z "$(others)" ] && [ "$tries" -lt 50 ]; do tries=$((tries + 1)); sleep 0.1; done
    box=$(others | head -n 1)
    echo "help-box $(xdotool getwindowname "$box" 2>/dev/null)"
    shot help-box
    [ -n "$box" ] && shot_window "$box" help-box-window
    [ -n "$box" ] && xdotool windowfocus --sync "$box" key Return
    tries=0
    while [ -n "$(others)" ] && [ "$tries" -lt 30 ]; do tries=$((tries + 1)); sleep 0.1; done
    echo "help-box-closed $(others | wc -l)"
    button $exit_button
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 300 ]; do tries=$((tries + 1)); sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        shot exit-timeout
        echo "exit timeout"
        kill -KILL "$pid"
    fi
    wait "$pid"
    echo "exit $?"
    ;;
clipboard-*)
    start_program
    before=$(ls "$books"/*.ibk 2>/dev/null | wc -l)
    case "$session" in
    clipboard-1)
        printf '%s' "$1" | xclip -selection clipboard
        echo "plain $(wait_books $((before + 1)) 600)"
        "$3" "$2" >"$out/secret.txt" 2>&1 &
        secret=$!
        tries=0
        while ! grep -q owner "$out/secret.txt" && [ "$tries" -lt 100 ]; do tries=$((tries + 1)); sleep 0.1; done
        echo "secret $(cat "$out/secret.txt")"
        # Ten seconds for an import that must not come; the plain text's above took less.
        echo "secret-import $(wait_books $((before + 2)) 100)"
        kill "$secret"
        wait "$secret"
        ;;
    clipboard-2)
        # Minimised as far as the program knows: with no window manager the window stays.
        button $minimize_button
        printf '%s' "$1" | xclip -selection clipboard
        echo "opened $(wait_books $((before + 1)) 600)"
        # The book shown: the view holds its text.
        shot_until_colour clipboard-2 1024x400+0+40 "$2" 40
        echo "text $(convert "$out/clipboard-2.png" -crop 1024x400+0+40 +repage -fill white +opaque "$2" -format %@ info:)"
        ;;
    clipboard-0)
        printf '%s' "$1" | xclip -selection clipboard
        echo "ignored $(wait_books $((before + 1)) 100)"
        ;;
    esac
    close_program
    ;;
esac
exit 0
