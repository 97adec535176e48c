#!/usr/bin/env bash
# Writes the word list of a language, one UTF-8 word a line, for tools/make_language.cpp.
#
#   language_words.sh dict NAME OUT       the Debian word list /usr/share/dict/NAME
#   language_words.sh hunspell NAME OUT   the hunspell dictionary NAME (.dic and .aff in
#                                         /usr/share/hunspell) expanded to all its word forms
#
# The packages are installed by scripts/install-deps. Lines with blanks are left out, and
# unmunch leaves the flags of some two-level suffixes on its words ("slovo/Y|"): the word is kept.
set -euo pipefail
kind=$1 name=$2 out=$3
raw="$out.raw"
trap 'rm -f "$raw" "$out.part"' EXIT
case "$kind" in
  dict)
    source=/usr/share/dict/$name
    [ -r "$source" ] || { echo "language_words.sh: no word list $source (scripts/install-deps)" >&2; exit 1; }
    cp "$source" "$raw" ;;
  hunspell)
    source=/usr/share/hunspell/$name
    [ -r "$source.dic" ] && [ -r "$source.aff" ] ||
      { echo "language_words.sh: no hunspell dictionary $source (scripts/install-deps)" >&2; exit 1; }
    command -v unmunch >/dev/null || { echo "language_words.sh: unmunch is missing (hunspell-tools)" >&2; exit 1; }
    # unmunch reports its parsing on stderr.
    unmunch "$source.dic" "$source.aff" > "$raw" 2>/dev/null ;;
  *)
    echo "language_words.sh: unknown kind $kind" >&2; exit 1 ;;
esac
LC_ALL=C sed -e 's|/.*||' -e '/[[:space:]]/d' -e '/^$/d' "$raw" > "$out.part"
[ -s "$out.part" ] || { echo "language_words.sh: no words from $kind $name" >&2; exit 1; }
mv "$out.part" "$out"
