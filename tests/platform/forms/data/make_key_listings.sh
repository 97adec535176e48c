#!/usr/bin/env bash
# Remakes the key listings of key_codes_test.cpp (needs mingw-w64-common, x11-xserver-utils,
# x11-xkb-utils and xvfb; the tests themselves read only the committed copies).
#   winuser_vk.txt   the VK_ lines of MinGW-w64's winuser.h (Windows' virtual-key names)
#   xmodmap_us.txt   xmodmap -pke on a virtual X server under the "us" layout
#   xmodmap_ru.txt   the same lines for the "ru" layout, written from the compiled keymap:
#                    Xvfb on Debian 12 ignores setxkbmap, so xmodmap would list "us" again
set -euo pipefail
cd "$(dirname "$0")"
grep -E '#define VK_' /usr/share/mingw-w64/include/winuser.h > winuser_vk.txt
Xvfb :97 -screen 0 640x480x24 >/dev/null 2>&1 &
server=$!
trap 'kill $server' EXIT
sleep 1
DISPLAY=:97 setxkbmap us
DISPLAY=:97 xmodmap -pke > xmodmap_us.txt
DISPLAY=:97 setxkbmap -layout ru -print | xkbcomp -w 0 -xkb - -o - | python3 -c '
import re, sys
text = sys.stdin.read()
codes = {m[0]: int(m[1]) for m in re.findall(r"<(\w+)>\s*=\s*(\d+);", text)}
syms = {}
for name, body in re.findall(r"key <(\w+)>\s*\{(.*?)\};", text, re.S):
    m = re.search(r"symbols\[Group1\]\s*=\s*\[([^\]]*)\]", body) or re.search(r"\[([^\]]*)\]", body)
    if m and name in codes:
        syms[codes[name]] = [s.strip() for s in m[1].split(",")]
for code in range(8, 256):
    s = syms.get(code, [])
    print(f"keycode {code:3d} =" + ("".join(" " + x for x in s + s) if s else ""))
' > xmodmap_ru.txt
