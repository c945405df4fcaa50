#!/usr/bin/env bash
# A terminal smaller than 80 x 25 shows a message until it is made large enough; a larger one
# shows the screen at its top left.
source "$(dirname "$0")/lib/terminal.sh"

term_start --size 70x20 -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn needs a terminal of at least 80 x 25 characters."
term_wait_text "This one is 70 x 20"
term_expect_eq "$(term_flag cursor_flag)" 0 "cursor while the message shows"
# Keys still arrive while the message shows.
term_keys F1

term_resize 80 25
term_wait_text "Zarn terminal check"
term_wait_text "Last key: 3B00"
term_wait_gone "Zarn needs a terminal"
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
term_pass
