#!/usr/bin/env bash
# In a real terminal: the report lists every change the user accepted, whatever then becomes of
# the file (dropped with N, Q or R and no name, the file the run was interrupted in), and the
# question "Overwrite original file?" comes after every file with an accepted change, also when
# every change put the very same bytes back, where Y writes nothing, R keeps the text under a
# new name and Q ends the run.
source "$(dirname "$0")/lib/terminal.sh"
source "$(dirname "$0")/lib/session.sh"

# expect_report WHAT LINE BEFORE AFTER: the report holds the one change entry of .\A.TXT.
expect_report() {
  [ -e "$work/ZARN.RPT" ] || term_fail "$1: no report"
  term_expect_eq "$(od -An -c "$work/ZARN.RPT")" \
    "$(printf '.\\A.TXT\r\n\r\n%6d:%s\r\n      :%s\r\n\r\n' "$2" "$3" "$4" | od -An -c)" \
    "$1: the report"
}
identity() { stat -c '%i %Y.%y' "$work/$1"; }
# What the run left in the terminal, without the pane's own last line.
result_line() { term_screen | sed '/^\[pane_run: exit status/,$d' | grep -v '^ *$' || true; }

# Y, then each answer at the file's question: the change stays listed; the file stays as it was.
for answer in n q r-empty; do
  new_session
  printf 'one old\r\n' >"$work/A.TXT"
  printf 'two old\r\n' >"$work/B.TXT"
  start /R "old=new" '/FA.TXT;B.TXT'
  confirm_form
  accept_then "${answer:0:1}"
  if [ "$answer" = r-empty ]; then
    term_wait_text "New Name:"
    term_keys Enter
  fi
  if [ "$answer" != q ]; then
    # The next file is asked about as usual; its change is declined.
    term_wait_text "Change this occurence?"
    term_expect_row 11 ".\\B.TXT"
    term_keys n
  fi
  term_end_with_a_key 0
  expect_file A.TXT 'one old\r\n'
  expect_file B.TXT 'two old\r\n'
  expect_report "Y, then $answer" 1 'one old' 'one new'
  term_expect_eq "$(result_line)" "zarn: 1 change, no files changed" "the result after Y, then $answer"
done

# Interrupted in the file whose change was accepted: the file stays, the change is listed.
new_session
printf 'old one\r\nold two\r\n' >"$work/A.TXT"
start /R "old=new" /FA.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "To: new two"
term_keys C-c
term_wait_exit 130
term_expect_restored
expect_file A.TXT 'old one\r\nold two\r\n'
expect_report "an interrupt" 1 'old one' 'new one'

# The same bytes put back (world=world): asked all the same. Y writes nothing: the file keeps
# its inode and times.
new_session
printf 'hello world\r\n' >"$work/A.TXT"
touch -d '2001-02-03 04:05:06' "$work/A.TXT"
before=$(identity A.TXT)
start /R "world=world" /FA.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "Overwrite original file? (Y/N/R/Q)"
term_expect_row 18 "Search complete."
term_keys y
term_end_with_a_key 0
term_expect_eq "$(identity A.TXT)" "$before" "A.TXT after Y on the same bytes"
expect_report "the same bytes, Y" 1 'hello world' 'hello world'

# R keeps the text under the new name, the original untouched.
new_session
printf 'hello world\r\n' >"$work/A.TXT"
before=$(identity A.TXT)
start "world=world" /FA.TXT
confirm_form
accept_then r
term_wait_text "New Name:"
term_text "KEPT.TXT"
term_keys Enter
term_end_with_a_key 0
term_expect_eq "$(identity A.TXT)" "$before" "A.TXT after R on the same bytes"
expect_file KEPT.TXT 'hello world\r\n'
term_expect_eq "$(result_line)" "zarn: 1 change, 1 file changed; zarn --undo takes the run back" "the result after R on the same bytes"

# Q ends the run: the next file is not searched.
new_session
printf 'hello world\r\n' >"$work/A.TXT"
printf 'world\r\n' >"$work/B.TXT"
start "world=world" '/FA.TXT;B.TXT'
confirm_form
accept_then q
term_wait_text "Press any key to exit"
term_expect_row 11 ".\\A.TXT"
term_end_with_a_key 0
expect_file B.TXT 'world\r\n'

term_pass
