#!/usr/bin/env bash
# Terminals that cannot show everything: a locale without UTF-8 (frames from the terminal's
# line-drawing set, the rest in plain ASCII), eight colours (a bright foreground bold, a
# bright background dark), and no colours at all (bold and reverse video).
source "$(dirname "$0")/lib/terminal.sh"

term_start --lang C -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn terminal check"
# capture-pane shows line-drawing cells by their keys: l q k x m j.
term_expect_row 4 "          lqqqqqqqqqqqqqqqqqqqqqqqqq Keys qqqqqqqqqqqqqqqqqqqqqqqqqqqk"
term_expect_row 6 "x  lqqqqqqqqqqqqqqqqqqqqqqqqqk"
term_expect_row 8 "x  mqqqqqqqqqqqqqqqqqqqqqqqqqj"
term_expect_style 11 4 "acs=1 fg=15 bg=4"
term_expect_style 12 4 "acs=1"
term_expect_style 37 4 "acs=0"
term_expect_row 14 "x  oo*****#o#oo***><|!PS_|^v><L-^v^ X"
term_expect_row 15 "x  CueaaaaceeeiiiAA"
term_expect_row 17 "> OK <_"
term_expect_row 18 ' """""" '
# Nothing but ASCII reaches the terminal.
[[ $(term_screen) =~ [^[:print:][:space:]] ]] && term_fail "a byte outside ASCII on the screen"
# Outside UTF-8 each byte the terminal sends from 80h on is a character of its own: the two
# bytes tmux sends for "é" come as two keys, as the bytes they are.
term_text "é"
term_keys a
term_wait_text "History: 00C3 00A9 1E61 "
term_keys F10
term_wait_exit 0
term_expect_restored
term_stop

term_start --term screen -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn terminal check"
term_expect_style 11 4 "fg=7 bg=4 bold=1"    # 1Fh
term_expect_style 14 6 "fg=3 bg=4 bold=1"    # 1Eh
term_expect_style 2 1 "fg=0 bg=7 bold=0"     # 70h
term_expect_style 71 5 "fg=0 bg=0 bold=1"    # 08h
term_expect_style 50 17 "fg=3 bg=4 bold=1"   # 9Eh: the bright background dark
term_expect_row 4 "╔═════"
term_keys F10
term_wait_exit 0
term_expect_restored
term_stop

term_start --term vt100 -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn terminal check"
term_expect_style 11 4 "fg=default bg=default bold=1 reverse=0"  # 1Fh
term_expect_style 2 1 "bold=0 reverse=1"                         # 70h
term_expect_style 1 3 "bold=0 reverse=0"                         # 07h
term_keys F10
term_wait_exit 0
term_expect_restored
term_stop

# A terminal that cannot address the cursor cannot show the display. Zarn says so, and what
# to do, rather than that there is no terminal.
for program in "$ZARN_TEST_BIN/kit_demo" "$ZARN"; do
  term_start --term dumb -- "$program"
  term_wait_exit 2
  [[ $(term_stderr) == *'the terminal type "dumb" cannot address the cursor, so it cannot show Zarn'"'"'s full screen; set TERM to the type of your terminal'* ]] ||
    term_fail "$(basename "$program"): no word about the dumb terminal and TERM"
  [[ $(term_stderr) == *'a key is needed, but this terminal cannot show the screen'* ]] ||
    term_fail "$(basename "$program"): no word about the key it needs"
  [[ $(term_stderr) != *'no terminal'* ]] || term_fail "$(basename "$program"): says there is no terminal"
  term_expect_restored
  term_stop
done
term_pass
