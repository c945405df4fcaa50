#!/usr/bin/env bash
# A terminal smaller than 80 x 25 shows a message until it is made large enough, and keys typed
# at the message are dropped; a larger one shows the screen at its top left. Leaving the screen
# after the terminal grew leaves nothing of it in the shell's screen.
source "$(dirname "$0")/lib/terminal.sh"

term_start --size 70x20 -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn needs a terminal of at least 80 x 25 characters."
term_wait_text "This one is 70 x 20"
term_expect_eq "$(term_flag cursor_flag)" 0 "cursor while the message shows"
# A key typed at the message answers nothing: the user could not see the screen it was for.
term_keys F1
term_wait_stable

term_resize 80 25
term_wait_text "Zarn terminal check"
term_wait_gone "Zarn needs a terminal"
term_wait_stable
term_expect_row 7 "Last key: ----"
term_keys F1
term_wait_text "Last key: 3B00"
term_expect_row 4 "          ╔═════════════════════════ Keys ═══════════════════════════╗"
term_expect_style 11 4 "fg=15 bg=4"
term_expect_eq "$(term_flag cursor_x),$(term_flag cursor_y)" "29,6" "cursor cell"
term_expect_eq "$(term_flag cursor_flag)" 1 "cursor shown again"

# Too narrow only, then larger than needed: the screen stays at the top left.
term_resize 79 30
term_wait_text "This one is 79 x 30"
term_resize 100 30
term_wait_text "Zarn terminal check"
term_expect_row 1 " Zarn terminal check"
term_expect_row 4 "          ╔═════════════════════════ Keys ═══════════════════════════╗"
term_expect_style 81 1 "bg=default"
term_expect_style 1 26 "bg=default"
term_expect_eq "$(term_row 26 | tr -d ' ')" "" "row 26 of a larger terminal"

term_keys F10
term_wait_exit 0
term_expect_restored

# Zarn itself. A "y" typed at the message while a question waits is not the answer: the
# question is there again once the terminal is large enough, and the file is unchanged.
term_stop
printf 'cat\n' >"$(term_dir)/A.TXT"
term_start -- "$ZARN" "cat=dog" /FA.TXT
term_wait_text "Search for:"
term_keys Tab Tab Tab Tab Tab Enter
term_wait_text "Change this occurence? (Y/N/A/Q)"
term_resize 70 20
term_wait_text "This one is 70 x 20"
term_text y
term_wait_stable
term_resize 80 25
term_wait_text "Change this occurence? (Y/N/A/Q)"
term_wait_stable
[[ $(term_screen) != *"Overwrite original file?"* ]] || term_fail "the y typed at the message answered the question"
term_keys n
term_end_with_a_key 0
term_expect_eq "$(cat "$(term_dir)/A.TXT")" "cat" "A.TXT after the run"

# Started in a pane too small, then grown: after the run the shell's screen holds no row of
# the form, and the shell goes on where it was (the pane's first row).
term_stop
term_start --size 60x20 -- "$ZARN"
term_wait_text "This one is 60 x 20"
term_resize 80 25
term_wait_text "Search for:"
term_wait_stable
term_keys Escape
term_wait_exit
term_expect_restored
term_expect_row 1 "[pane_run: exit status $TERM_EXIT_STATUS]"
for row in $(seq 2 25); do
  term_expect_eq "$(term_row "$row" | tr -d ' ')" "" "row $row of the shell's screen after the run"
done
term_pass
