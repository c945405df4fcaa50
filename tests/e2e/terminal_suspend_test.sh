#!/usr/bin/env bash
# Ctrl-Z in a shell with job control: the program leaves the full screen and gives the shell
# its terminal modes back; "fg" brings the screen back whole and the keys work again.
source "$(dirname "$0")/lib/terminal.sh"

term_start --stderr-to-pane -- bash --norc --noprofile -i
# (Quotes split the texts waited for, so that the typed command line does not show them.)
term_text "PS1='shell''> '"
term_keys Enter
term_wait_text "shell> "
term_text "stty -g >before; $(printf '%q' "$ZARN_TEST_BIN/kit_demo")"
term_keys Enter
term_wait_text "Zarn terminal check"
term_wait_flag alternate_on 1

term_keys C-z
term_wait_flag alternate_on 0
term_wait_text "Stopped"
term_expect_eq "$(term_flag cursor_flag)" 1 "cursor visible while stopped"
term_text "stty -g >stopped; echo 'no''ted'"
term_keys Enter
term_wait_text "noted"
cmp -s "$(term_dir)/before" "$(term_dir)/stopped" || term_fail "terminal modes differ while stopped"
term_text "fg"
term_keys Enter
term_wait_flag alternate_on 1
term_wait_text "Zarn terminal check"
term_expect_row 4 "          ╔═════════════════════════ Keys ═══════════════════════════╗"
term_expect_style 11 4 "fg=15 bg=4"
term_wait_flag cursor_x 29
term_keys F1
term_wait_text "Last key: 3B00"

term_keys F10
term_wait_text "kit_demo: ended by 4400"
term_text "exit"
term_keys Enter
term_wait_exit 0
term_expect_restored
term_pass
