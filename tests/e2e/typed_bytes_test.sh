#!/usr/bin/env bash
# Outside a UTF-8 locale (LC_ALL=C) a byte from 80h to FFh that the terminal sends enters the
# field as itself, as a key of the PC keyboard gave its code page's byte: "caf" and E9h typed
# into the form find the Latin-1 "caf\xE9" of a file, the same bytes the command line gives.
source "$(dirname "$0")/lib/terminal.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-bytes.XXXXXX")
trap 'rm -rf "$work"; _term_cleanup' EXIT
mkdir "$work/typed" "$work/given"
for dir in typed given; do
  printf 'un caf\xe9 noir\r\nun cafe noir\r\n\xff and \x80\r\n' >"$work/$dir/L.TXT"
done

term_start --lang C --cwd "$work/typed" -- "$ZARN" /FL.TXT
term_wait_text "Search for:"
term_text "caf"
term_bytes e9
term_keys Tab
term_text "th"
term_bytes e9
term_keys Tab Tab Tab Tab Enter
term_wait_text "Change this occurence? (Y/N/A/Q)"
# Both bytes are in the fields: the occurrence found is the whole word, and the change is made.
term_expect_style 12 15 "fg=1 bg=7"
term_expect_style 15 15 "fg=1 bg=7"
term_expect_style 16 15 "fg=0 bg=7"
term_keys y
term_wait_text "Overwrite original file? (Y/N/R/Q)"
term_keys y
term_end_with_a_key 0
term_stop
(cd "$work/given" && "$ZARN" /A "$(printf 'caf\xe9=th\xe9')" /FL.TXT >/dev/null 2>&1) ||
  term_fail "the automatic run failed"
term_expect_eq "$(od -An -tx1 "$work/typed/L.TXT")" "$(od -An -tx1 "$work/given/L.TXT")" \
  "the file changed through the form against the one changed from the command line"
term_expect_eq "$(od -An -tx1 "$work/typed/L.TXT")" \
  "$(printf 'un th\xe9 noir\r\nun cafe noir\r\n\xff and \x80\r\n' | od -An -tx1)" "the changed file"

# The highest and the lowest byte, and one that is a UTF-8 lead elsewhere, each alone.
term_start --lang C --cwd "$work/typed" -- "$ZARN" /FL.TXT
term_wait_text "Search for:"
term_bytes ff
term_text " and "
term_bytes 80
term_keys Tab
term_text "x"
term_keys Tab Tab Tab Tab Enter
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "Overwrite original file?"
term_keys y
term_end_with_a_key 0
term_expect_eq "$(od -An -tx1 "$work/typed/L.TXT")" \
  "$(printf 'un th\xe9 noir\r\nun cafe noir\r\nx\r\n' | od -An -tx1)" "the file after FFh and 80h"

term_pass
