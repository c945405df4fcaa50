#!/usr/bin/env bash
# Whole sessions of Zarn in a real terminal: the settings form, the questions about every
# occurrence and every changed file, the new-name dialog and the final wait; the screen at its
# key moments and the files at the end.
source "$(dirname "$0")/lib/terminal.sh"
source "$(dirname "$0")/lib/session.sh"

expect_no_own_files() {
  local own
  for own in ZARN.\$\$\$ '!000QMV!.$$$'; do
    [ ! -e "$work/$own" ] || term_fail "$own is left behind"
  done
}
end_with_a_key() {
  term_wait_text "Press any key to exit"
  term_expect_style 31 20 "fg=15 bg=1"
  term_end_with_a_key 0
  expect_no_own_files
}

# The form filled in and confirmed: an automatic run over the files it names.
printf 'old text\r\n' >"$work/A.TXT"
printf 'old text\r\n' >"$work/B.DOC"
start
term_wait_text "Zarn v$ZARN_VERSION"
term_expect_style 24 7 "fg=0 bg=7"
term_expect_row 13 "*.*"
term_text "OLD"
term_keys Tab
term_text "new"
term_keys Tab Tab BSpace BSpace BSpace
term_text "*.TXT"
term_keys Tab Down Down Down Space
term_wait_text "Automatic       [X]"
term_keys Tab Enter
term_wait_exit 0
term_expect_restored
expect_file A.TXT 'new text\r\n'
expect_file B.DOC 'old text\r\n'
expect_no_own_files

# N, Y, N on a line of three occurrences, then Y at the disposition question.
new_session
printf 'cat cat cat\r\n' >"$work/A.TXT"
start "cat=dog" /F*.TXT
term_wait_text "Search for:"
term_expect_row 7 "cat"
confirm_form
term_wait_text "Change this occurence? (Y/N/A/Q)"
term_expect_row 11 ".\\A.TXT"
term_expect_row 15 "From: cat cat cat"
term_expect_row 16 "  To: dog cat cat"
term_expect_style 9 15 "fg=1 bg=7"
term_expect_style 13 15 "fg=0 bg=7"
term_keys n
term_wait_text "To: cat dog cat"
term_keys y
term_wait_text "To: cat dog dog"
term_keys n
term_wait_text "Overwrite original file? (Y/N/R/Q)"
term_expect_row 18 "Search complete."
term_expect_row 13 "Changes: 1"
term_keys y
end_with_a_key
expect_file A.TXT 'cat dog cat\r\n'

# A search text that begins with a blank: a declined occurrence's mask is no part of the next
# one, and each occurrence of the line is offered once.
new_session
printf 'x AA A\r\n' >"$work/A.TXT"
start " A=Q" /FA.TXT
confirm_form
term_wait_text "Change this occurence? (Y/N/A/Q)"
term_expect_row 15 "From: x AA A"
term_expect_row 16 "  To: xQA A"
term_keys n
term_wait_text "To: x AAQ"
term_expect_row 15 "From: x AA A"
term_keys y
term_wait_text "Overwrite original file? (Y/N/R/Q)"
term_expect_row 13 "Changes: 1"
term_keys y
end_with_a_key
expect_file A.TXT 'x AAQ\r\n'

# A in one file answers the rest of it, and the next file asks again.
new_session
printf 'x x\nx\n' >"$work/A.TXT"
printf 'x\n' >"$work/B.TXT"
start "x=y" /F*.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys a
term_wait_text ".\\B.TXT"
term_wait_text "Change this occurence?"
term_expect_row 13 "Total: 3"
term_keys y
term_wait_text "Overwrite original file?"
term_keys y
end_with_a_key
expect_file A.TXT 'y y\ny\n'
expect_file B.TXT 'y\n'

# R with the name of an existing file opens the dialog again; then a new name keeps the change.
new_session
printf 'old\n' >"$work/A.TXT"
printf 'mine\n' >"$work/TAKEN.TXT"
start "old=new" /FA.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "Overwrite original file?"
term_keys r
term_wait_text "New Name:"
term_text "TAKEN.TXT"
term_keys Enter
term_wait_stable
term_wait_text "New Name:"
term_expect_style 43 20 "fg=0 bg=7"
term_text "KEPT.TXT"
term_keys Enter
end_with_a_key
expect_file A.TXT 'old\n'
expect_file TAKEN.TXT 'mine\n'
expect_file KEPT.TXT 'new\n'

# Q in the middle of a file: the walk stops, and the rest of that file is kept.
new_session
printf 'x1\r\nx2\nx3\rx4' >"$work/A.TXT"
printf 'x\n' >"$work/B.TXT"
start "x=y" /F*.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "From: x2"
term_keys q
term_wait_text "Overwrite original file?"
term_keys y
end_with_a_key
expect_file A.TXT 'y1\r\nx2\nx3\rx4'
expect_file B.TXT 'x\n'

# Esc in the form: nothing is done, and the files stay as they were.
new_session
printf 'old\n' >"$work/A.TXT"
printf 'temporary\n' >"$work/ZARN.\$\$\$"
start "old=new" /R
term_wait_text "Search for:"
term_keys Tab Escape
term_wait_exit 0
term_expect_restored
expect_file A.TXT 'old\n'
expect_file 'ZARN.$$$' 'temporary\n'

# Cancel: Shift-Tab from "Search for:" reaches it.
new_session
printf 'old\n' >"$work/A.TXT"
start "old=new"
term_wait_text "Search for:"
term_keys BTab Enter
term_wait_exit 0
term_expect_restored
expect_file A.TXT 'old\n'

# An automatic run in the terminal: the status window while it works, the terminal as it was.
new_session
for i in $(seq 30); do printf 'old\n' >"$work/F$i.TXT"; done
start /A "old=new" /F*.TXT /R
term_wait_exit 0
term_expect_restored
expect_file F7.TXT 'new\n'
[ -e "$work/ZARN.RPT" ] || term_fail "no report"

# A binary file holding the word: no question about it at all, and it is named at the end as a
# notice (the run did what it was designed to do); a text file after it is asked about as usual.
new_session
printf 'old\0bin\n' >"$work/A.TXT"
printf 'old\n' >"$work/B.TXT"
start "old=new" /FA.TXT\;B.TXT
term_wait_text "Search for:"
term_keys Tab Tab Tab Tab Tab Enter
term_wait_text "Change this occurence?"
term_expect_row 11 " .\\B.TXT"
term_keys y
term_wait_text "Overwrite original file?"
term_keys y
term_end_with_a_key 0
expect_file A.TXT 'old\0bin\n'
expect_file B.TXT 'new\n'
case $(term_stderr) in
  *"A.TXT: a binary file"*) ;;
  *) term_fail "the binary file is not named: $(term_stderr)" ;;
esac

term_pass
