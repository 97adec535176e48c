#!/bin/sh
# Run inside xvfb-run by the speech options test: sessions of the installed program with a home
# whose ALSA "default" device writes what it plays into a file, on a 1024 x 768 screen, driven
# by X key and mouse events. Screenshots of the whole screen (but for profile-ticked, of the
# profile editor's window) go to the output folder.
# Arguments: the session, the program, the output folder, then what the session needs:
#   choose  <book> <voice item> <sound file>: a new user imports the book and opens the options
#           panel: mode-new, speech-new and voice-new show the Mode, Speech and Voice pages as
#           they meet them. The Mode page's speech mode is clicked (mode-chosen) and the voice
#           chosen in the Speech page's voice box (speech-chosen, voice-chosen); with the panel
#           closed Insert reads aloud and stops. The Voice page's volume bar is lowered by seven
#           pages, to 30 (voice-lowered), and Insert reads again. Prints "first <bytes>" and
#           "second <bytes>", the sound file's size after each reading.
#   restart (nothing): mode-restarted, speech-restarted and voice-restarted show the pages.
#   profile (nothing): the profile editor, opened by the profile row's Add button, gets the name
#           "Quiet" and its Speech group ticked (profile-ticked), and OK; the Voice page's Default
#           button puts the volume at 100 (voice-default), and the profile chosen in the profile
#           list brings its volume back (voice-profile).
# Prints "books <count>" after the import and "closed <code>"; the program's own output goes to
# <output>/<session>.log.
session=$1
program=$2
out=$3
shift 3
. "$QIV_SESSION_LIB"

# Places on the screen at the program's default font: the panel lies at the bottom left, its
# tree's rows 13 pixels apart from y = 412 (Mode is row 2, Speech row 13, Voice row 14); the
# Mode page's speech button; the Speech page's voice box; the Voice page's volume bar and
# Default button; the profile row's list and Add button.
tree_row() { xdotool mousemove --window "$main" 120 $((412 + 13 * $1)) click 1; sleep 1; }
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 1; }
SPEECH_MODE_X=262; SPEECH_MODE_Y=512
VOICE_BOX_X=460; VOICE_BOX_Y=463
# The volume bar's handle at 100, its right end.
VOLUME_X=662; VOLUME_Y=448
DEFAULT_X=300; DEFAULT_Y=532
PROFILES_X=440; PROFILES_Y=752
ADD_X=597; ADD_Y=752
# In the profile editor's window: the name and the Speech group's box.
NAME_X=560; NAME_Y=22
SPEECH_GROUP_X=520; SPEECH_GROUP_Y=315

panel() { xdotool windowfocus --sync "$main"; xdotool key KP_Multiply; sleep 1.5; }
pages() {
    tree_row 2
    shot "mode-$1"
    tree_row 13
    shot "speech-$1"
    tree_row 14
    shot "voice-$1"
}
# Reads aloud with the panel closed until the spoken word's highlight shows and some seconds
# after, then stops; prints the sound file's size once it has settled.
read_aloud() {
    xdotool windowfocus --sync "$main"
    xdotool key Insert
    shot_until_colour "reading-$1" 1024x720+0+48 '#808080' 40
    sleep 4
    xdotool key Insert
    echo "$1 $(settled_size "$sound" 20)"
}

case "$session" in
choose)
    book=$1
    voice=$2
    sound=$3
    start_program "/IMPORT=$book"
    wait_books 1 900
    # The import window closes and the book it stored opens.
    sleep 4
    panel
    pages new
    tree_row 2
    click "$SPEECH_MODE_X" "$SPEECH_MODE_Y"
    shot mode-chosen
    tree_row 13
    choose_item "$VOICE_BOX_X" "$VOICE_BOX_Y" "$main" "$voice"
    # The tree takes the focus back, so that the page is shown as after a restart.
    tree_row 13
    shot speech-chosen
    tree_row 14
    shot voice-chosen
    panel
    read_aloud first
    panel
    tree_row 14
    # A click on the bar's handle gives it the keys; each Page Down lowers it by 10.
    click "$VOLUME_X" "$VOLUME_Y"
    xdotool key --delay 100 Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down
    sleep 1
    shot voice-lowered
    panel
    read_aloud second
    ;;
restart)
    start_program
    sleep 4
    panel
    pages restarted
    ;;
profile)
    start_program
    sleep 4
    panel
    click "$ADD_X" "$ADD_Y"
    editor=$(search_windows --sync --onlyvisible --limit 1 --name '^Создать профиль$')
    sleep 1
    xdotool windowfocus --sync "$editor"
    xdotool mousemove --window "$editor" "$NAME_X" "$NAME_Y" click 1
    xdotool type --delay 50 Quiet
    xdotool mousemove --window "$editor" "$SPEECH_GROUP_X" "$SPEECH_GROUP_Y" click 1
    sleep 0.5
    shot_window "$editor" profile-ticked
    xdotool key Return
    sleep 1
    xdotool windowfocus --sync "$main"
    tree_row 14
    click "$DEFAULT_X" "$DEFAULT_Y"
    shot voice-default
    choose_item "$PROFILES_X" "$PROFILES_Y" "$main" Quiet
    tree_row 14
    shot voice-profile
    ;;
esac
close_program
exit 0
