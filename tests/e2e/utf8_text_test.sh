#!/usr/bin/env bash
# Zarn in a UTF-8 terminal: a character typed into a field enters as its UTF-8 bytes, the same
# bytes the command line gives, and lines and names from outside show a character a cell.
# Without exact case only a-z and A-Z fold: "café" finds "Café", not "CAFÉ".
source "$(dirname "$0")/lib/terminal.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-utf8.XXXXXX")
trap 'rm -rf "$work"; _term_cleanup' EXIT
mkdir "$work/typed" "$work/given"

start() { term_start --cwd "$work/typed" -- "$ZARN" "$@"; }
bytes_of() { od -An -tx1 "$1"; }

for dir in typed given; do
  printf 'Un café au lait\r\nun Café noir\r\nLE CAFÉ\n' >"$work/$dir/résumé.txt"
done

# Typed into the form: "café" and "thé", then each occurrence answered Y.
start /F*.TXT
term_wait_text "Search for:"
term_text "café"
term_keys Tab
term_text "thé"
term_wait_text "thé"
term_expect_row 7 "café"
term_keys Tab Tab Tab Tab Enter
term_wait_text "Change this occurence? (Y/N/A/Q)"
term_expect_row 11 ".\\résumé.txt"
term_expect_row 15 "From: Un café au lait"
term_expect_row 16 "  To: Un thé au lait"
# The highlight covers the four characters of the occurrence and no more.
term_expect_style 12 15 "fg=1 bg=7"
term_expect_style 15 15 "fg=1 bg=7"
term_expect_style 16 15 "fg=0 bg=7"
term_keys y
term_wait_text "From: un Café noir"
term_keys y
term_wait_text "Overwrite original file? (Y/N/R/Q)"
term_keys y
term_end_with_a_key 0
term_stop

# The same change given on the command line, in an automatic run without a terminal.
(cd "$work/given" && "$ZARN" /A "café=thé" "/F*.TXT" >/dev/null 2>&1) ||
  term_fail "the automatic run failed"
term_expect_eq "$(bytes_of "$work/typed/résumé.txt")" "$(bytes_of "$work/given/résumé.txt")" \
  "the file changed through the form against the one changed from the command line"
term_expect_eq "$(cat "$work/typed/résumé.txt")" "$(printf 'Un thé au lait\r\nun thé noir\r\nLE CAFÉ')" \
  "the changed file"

# A wide character typed into a field takes two cells and comes out as its bytes.
printf '日本語のテキスト\n' >"$work/typed/W.TXT"
start /FW.TXT
term_wait_text "Search for:"
term_text "テキスト"
term_keys Tab
term_text "本"
term_keys Tab Tab Tab Tab Enter
term_wait_text "Change this occurence?"
term_expect_row 15 "From: 日本語のテキスト"
term_expect_row 16 "  To: 日本語の本"
term_keys y
term_wait_text "Overwrite original file?"
term_keys y
term_end_with_a_key 0
term_expect_eq "$(cat "$work/typed/W.TXT")" "日本語の本" "the file changed with a wide character"

# A new name typed in the new-name dialog is the name of the file made.
term_stop
printf 'old\n' >"$work/typed/A.TXT"
start "old=new" /FA.TXT
term_wait_text "Search for:"
term_keys Tab Tab Tab Tab Tab Enter
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "Overwrite original file?"
term_keys r
term_wait_text "New Name:"
term_text "né.txt"
term_wait_text "né.txt"
term_keys Enter
term_end_with_a_key 0
[ -f "$work/typed/né.txt" ] || term_fail "no file né.txt: $(ls "$work/typed")"
term_expect_eq "$(cat "$work/typed/né.txt")" "new" "the file under its new name"
term_expect_eq "$(cat "$work/typed/A.TXT")" "old" "the original"

term_pass
