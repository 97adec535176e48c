#!/bin/sh
# Remakes the archives of zip_reader_test.cpp (Zip 3.0 and Python 3.11 on Debian 12 made the
# committed ones). The files they hold come from the test program itself (ZipSources.DISABLED_Write
# writes them), so that the test knows every member's bytes; NAME.names lists NAME.zip's members
# as unzip prints them.
# Needs zip, unzip and python3. Run: sh tests/common/data/zip/make.sh build/test/tests/common/test_common
set -eu
program=$(realpath "${1:?the test_common program}")
cd "$(dirname "$0")"
here=$(pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
QIV_ZIP_SOURCES="$tmp/src" "$program" --gtest_also_run_disabled_tests --gtest_filter=ZipSources.DISABLED_Write >/dev/null
# (hostile.zip and same_name.zip come from make_zips.py and stay as they are.)
for archive in deflated small stored comment descriptors streamed streamed32 oem utf8 pyempty; do
  rm -f "$archive.zip" "$archive.names"
done
# Fixed file times, so that a remake gives the same bytes (the two archives read from standard
# input carry the time they were made).
export TZ=UTC
find "$tmp/src" -exec touch -d '2024-01-01 00:00:00' {} +

(
  cd "$tmp/src"
  zip -q -X -r "$here/deflated.zip" a.txt big.bin empty.txt sub dup void
  zip -q -X -r "$here/small.zip" a.txt empty.txt sub dup void
  zip -q -X -0 -r "$here/stored.zip" a.txt big.bin empty.txt sub dup void
  zip -q -X -r "$here/comment.zip" a.txt sub
  head -c 60000 /dev/zero | tr '\0' c | zip -q -z "$here/comment.zip"
  zip -q -X -fd "$here/descriptors.zip" a.txt big.bin sub/b.txt
  zip -q - - < big.bin | cat > "$here/streamed.zip"
  zip -q -fz- - - < big.bin | cat > "$here/streamed32.zip"
)
# A name in the OEM code page (866): "Привет.txt".
mkdir "$tmp/names"
(
  cd "$tmp/names"
  name=$(printf '\217\340\250\242\245\342.txt')
  printf oem > "$name"
  touch -d '2024-01-01 00:00:00' "$name"
  zip -q -X "$here/oem.zip" "$name"
)
# Debian's zip never sets the UTF-8 flag; Python's zipfile does for names beyond ASCII.
python3 - <<'PY'
import zipfile
def put(z, name, data):
    z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data, compress_type=z.compression)
with zipfile.ZipFile('utf8.zip', 'w') as z:
    put(z, '\u043c\u0438\u0440.txt', b'utf')
with zipfile.ZipFile('pyempty.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    put(z, 'e.txt', b'')
    put(z, 'f.txt', b'F')
PY

for archive in deflated small stored comment descriptors streamed streamed32 oem utf8 pyempty; do
  unzip -Z1 "$archive.zip" > "$archive.names"
done
