#!/usr/bin/env bash
# Hostile names and bytes. File names and contents holding escape sequences, CR, LF, NUL
# (contents only), bytes above 7Fh and invalid UTF-8 never reach the terminal as control
# sequences: neither the screen (checked in every byte Zarn writes to a real terminal, and on
# the screen itself) nor the list of files left unchanged on standard error. Names with blanks,
# quotes, ";", "\" and a leading "-" are data: found by the walk and changed as themselves, and,
# where the shell passes them, taken as the directory list of /P.
source "$(dirname "$0")/../e2e/lib/terminal.sh"
set +e
source "$(dirname "$0")/lib/robust.sh"
trap 'robust_cleanup; _term_cleanup' EXIT

hostile_cases=0
esc=$'\e'

# Names and lines that would act on a terminal: a title (OSC), a cleared screen, a cursor moved
# to the top left, a status report the terminal would answer as typed input, a device control
# string, a raw and a UTF-8-coded C1 CSI, a bell, CR and LF, invalid UTF-8.
hostile_names=(
  "${esc}]0;ZQTITLE"$'\a'"name.txt"
  "${esc}[2J${esc}[1;1HZQclear.txt"
  "${esc}[6nZQreport.txt"
  "${esc}P+q544e${esc}\\ZQdcs.txt"
  $'\x9b'"31mZQrawc1.txt"
  $'\xc2\x9b'"31mZQutf8c1.txt"
  $'ZQ\rreturn.txt'
  $'ZQ\nnewline.txt'
  $'ZQ\abell.txt'
  $'ZQ\xff\xfeinvalid.txt'
)
hostile_line="old ${esc}]2;ZQTITLE${esc}\\ ${esc}[5;5HZQMOVE ${esc}[6n ${esc}[31mZQRED ${esc}P1\$r${esc}\\ "$'\x9b'"2J "$'\xc2\x9b'"2J "$'\a'" "$'\xff\xfe'" nul"$'\x00'"byte"$'\r'"cr old"

# make_hostile DIR: the hostile files, each with two occurrences in a line of hostile bytes.
make_hostile() {
  local name
  for name in "${hostile_names[@]}"; do printf '%s\n' "$hostile_line" >"$1/$name"; done
}

# check_stream WHAT FILE: no byte of file data reached the terminal as a control: every byte
# is well-formed UTF-8 without C1 controls, and none of the sequences the names and lines hold
# is there.
check_stream() {
  local what=$1 file=$2 sequence
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || robust_fail "$what: bytes that are not UTF-8 reached the terminal"
  LC_ALL=C grep -q $'\xc2[\x80-\x9f]' "$file" && robust_fail "$what: a C1 control reached the terminal"
  for sequence in "${esc}]" "${esc}P" "${esc}[6n" "${esc}[5;5HZQ" "${esc}[31mZQ" "${esc}[2J${esc}[1;1HZQ" $'\a' $'ZQ\r'; do
    LC_ALL=C grep -qF -- "$sequence" "$file" &&
      robust_fail "$what: $(printf '%q' "$sequence") reached the terminal"
  done
  LC_ALL=C grep -q 'ZQ$' "$file" && robust_fail "$what: a line end from a name reached the terminal"
}

# An interactive run in a terminal over the hostile files, every change accepted; the flush to
# disk fails, so that every file is then named on standard error, which is the terminal too.
dir=$(fresh terminal)
make_hostile "$dir"
term_start --cwd "$dir" --record-output --stderr-to-pane \
  --env "ASAN_OPTIONS=abort_on_error=1:verify_asan_link_order=0" --env "LD_PRELOAD=$ZARN_FAULT_LIB" \
  --env ZARN_FAULT_FSYNC=EIO -- "$ZARN" "old=new" '/F*.TXT'
title_before=$(term_flag pane_title)
term_wait_text "Search for:"
term_keys Tab Tab Tab Tab Tab Enter
prompts=0
while :; do
  screen=$(term_screen)
  case $screen in
    *"Change this occurence?"* | *"Overwrite original file?"*)
      prompts=$((prompts + 1))
      # The screen as designed: the status window's frame whole, nothing above or below it.
      rows=$(term_screen)
      frame_top=$(sed -n 10p <<<"$rows")
      frame_bottom=$(sed -n 21p <<<"$rows")
      [[ $frame_top == "┌"*"┐" && ${#frame_top} -eq 80 ]] || robust_fail "the frame's top row is broken: '$frame_top'"
      [[ $frame_bottom == "└"*"┘" && ${#frame_bottom} -eq 80 ]] || robust_fail "the frame's bottom row is broken: '$frame_bottom'"
      [ -z "$(sed -n '1,9p;22,25p' <<<"$rows" | tr -d ' ')" ] || robust_fail "text outside the status window: $rows"
      term_expect_row 15 "│ From: "
      term_keys y
      term_wait_stable
      ;;
    *"Press any key to exit"*) break ;;
    *) sleep 0.05 ;;
  esac
  [ $prompts -lt 100 ] || { robust_fail "too many prompts"; break; }
done
term_keys x
term_wait_exit 1
term_expect_restored
hostile_cases=$((hostile_cases + ${#hostile_names[@]}))
[ "$prompts" -eq $((3 * ${#hostile_names[@]})) ] ||
  robust_fail "$prompts prompts for ${#hostile_names[@]} files with two occurrences each"
term_wait_text "left unchanged"
check_stream "the interactive run" <(term_output)
term_expect_eq "$(term_flag pane_title)" "$title_before" "the pane's title"
[[ $(term_output) == *'\x1b]0;ZQTITLE\x07name.txt'* ]] || robust_fail "the escaped name is not told: $(term_stderr)"
term_stop

# Without a terminal: the list on standard error, and the changed bytes, exactly.
dir=$(fresh stderr)
make_hostile "$dir"
run_zarn_faults "$dir" ZARN_FAULT_FSYNC=EIO -- /A "old=new" '/F*.TXT'
expect_status 1 "hostile names on standard error"
printf '%s' "$err" >"$robust_root/hostile.err"
check_stream "standard error" "$robust_root/hostile.err"
[ "$(grep -c 'ZQ' "$robust_root/hostile.err")" -eq ${#hostile_names[@]} ] ||
  robust_fail "not every hostile name has a line of its own: $err"
run_zarn "$dir" /A "old=new" '/F*.TXT'
expect_status 0 "hostile names and bytes changed"
for name in "${hostile_names[@]}"; do
  [ "$(od -An -tx1 "$dir/$name")" = "$(printf '%s\n' "$hostile_line" | sed 's/old/new/g' | od -An -tx1)" ] ||
    robust_fail "$(printf '%q' "$name") is not changed byte for byte"
done

# Names that are data, not syntax: found by the walk, changed as themselves.
dir=$(fresh names)
mkdir "$dir/a"
printf 'old\n' >"$dir/a/b.txt"
data_names=("with blanks.txt" "it's quoted.txt" 'say "hi".txt' "semi;colon.txt" "-rf.txt"
  "--help.txt" '$(touch pwned).txt' '`touch pwned`.txt' 'star*.txt' 'a\b.txt' ' leading blank.txt')
for name in "${data_names[@]}"; do printf 'old %s\n' "$name" >"$dir/$name"; done
run_zarn "$dir" /A "old=new" '/F*.TXT'
expect_status 0 "names that are data"
for name in "${data_names[@]}"; do
  hostile_cases=$((hostile_cases + 1))
  [ "$(cat "$dir/$name")" = "new $name" ] || robust_fail "'$name' was not changed as itself"
done
expect_bytes "$dir/a/b.txt" 'old\n' "a file named a\\b.txt stands for itself: "
expect_missing "$dir/pwned" "names that are data: "

# Directory lists from the shell: names with a leading "-", quotes and "\" given to /P work;
# names holding a blank or ";" cannot be one word of the list, and never reach another
# directory's files.
dir=$(fresh lists)
for sub in "-dir" "it's" 'x"y' 'back\slash' "my dir" "semi;colon" "my" "dir" "semi" "colon"; do
  mkdir "$dir/$sub"
  printf 'old\n' >"$dir/$sub/F.TXT"
done
list_case() {  # list_case WHAT CHANGED-DIRECTORIES EXIT-CODE -- ARGUMENT ...
  local what=$1 changed=$2 code=$3 sub
  shift 4
  for sub in "$dir"/*/; do printf 'old\n' >"$sub/F.TXT"; done
  run_zarn "$dir" /A "old=new" /F*.TXT "$@"
  hostile_cases=$((hostile_cases + 1))
  expect_status "$code" "$what"
  for sub in "$dir"/*/; do
    sub=${sub%/}
    sub=${sub##*/}
    if [[ " $changed " == *" $sub "* ]]; then
      [ "$(cat "$dir/$sub/F.TXT")" = new ] || robust_fail "$what: $sub/F.TXT was not changed"
    else
      [ "$(cat "$dir/$sub/F.TXT")" = old ] || robust_fail "$what: $sub/F.TXT was changed"
    fi
  done
}
list_case "/P with a leading -" "-dir" 0 -- /P -dir
list_case "/P-dir" "-dir" 0 -- /P-dir
list_case "/P with a quote" "it's" 0 -- "/Pit's"
list_case "/P with a double quote" 'x"y' 0 -- '/Px"y'
# A "\" separates directories as "/" does: back/slash is not there, and the user hears of it.
list_case "/P with a backslash as a separator" "" 1 -- '/Pback\slash'
# A stray word: the usage screen on standard error, and nothing changed.
list_case "/P with a blank shows the usage screen" "" 2 -- "/Pmy dir"
list_case "/P as two words with a blank" "" 2 -- /P "my dir"
# ";" separates the list: "semi;colon" is the two directories semi and colon.
list_case "/P with a semicolon" "semi colon" 0 -- "/Psemi;colon"

echo "hostile cases: $hostile_cases"
robust_finish
