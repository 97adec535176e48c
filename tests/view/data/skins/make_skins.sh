#!/bin/sh
# Makes the skin packages of the apply tests with Debian's zip (run from this folder).
set -e
rm -f *.zip
w=$(mktemp -d)
printf '[Main]\r\nMode=0\r\n' > "$w/config.ini"
printf 'not a description\r\n' > "$w/readme.txt"
(cd "$w" && TZ=UTC touch -t 202601010000 config.ini readme.txt && zip -X -q "$OLDPWD/Good.zip" readme.txt config.ini)
mkdir "$w/folder" && cp "$w/config.ini" "$w/folder/CONFIG.INI"
(cd "$w" && TZ=UTC touch -t 202601010000 folder folder/CONFIG.INI && zip -X -q -D "$OLDPWD/InFolder.zip" folder/CONFIG.INI)
mkdir "$w/empty" && : > "$w/empty/CONFIG.INI"
(cd "$w/empty" && TZ=UTC touch -t 202601010000 CONFIG.INI && zip -X -q "$OLDPWD/Empty.zip" CONFIG.INI)
(cd "$w" && zip -X -q "$OLDPWD/Missing.zip" readme.txt)
mkdir "$w/big" && { printf '[Main]\r\nMode=0\r\n'; head -c 1100000 /dev/zero | tr '\0' ';'; } > "$w/big/CONFIG.INI"
(cd "$w/big" && TZ=UTC touch -t 202601010000 CONFIG.INI && zip -X -q -9 "$OLDPWD/Oversized.zip" CONFIG.INI)
printf 'not a zip' > NotAZip.zip
rm -rf "$w"
