#!/usr/bin/env bash
# The terminal's keys reach the program as BIOS key codes: first as tmux sends them, then as
# the raw bytes of other terminals (xterm, the Linux console, rxvt).
source "$(dirname "$0")/lib/terminal.sh"

# expect_key CODE KEY... : the keys, typed one after another, end with the key CODE.
expect_key() {
  local code=$1
  shift
  # A marker key first, so that two equal codes in a row are seen as two.
  term_keys "~"
  term_wait_text "Last key: 297E"
  "$@"
  term_wait_text "Last key: $code"
}

term_start -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn terminal check"

# tmux's own sequences.
expect_key 48E0 term_keys Up
expect_key 50E0 term_keys Down
expect_key 4BE0 term_keys Left
expect_key 4DE0 term_keys Right
expect_key 47E0 term_keys Home
expect_key 4FE0 term_keys End
expect_key 52E0 term_keys IC
expect_key 53E0 term_keys DC
expect_key 49E0 term_keys PPage
expect_key 51E0 term_keys NPage
expect_key 3B00 term_keys F1
expect_key 3F00 term_keys F5
expect_key 8500 term_keys F11
expect_key 8600 term_keys F12
expect_key 0F00 term_keys BTab
expect_key 0F09 term_keys Tab
expect_key 1C0D term_keys Enter
expect_key 0E08 term_keys BSpace
expect_key 3920 term_keys Space
expect_key 260C term_keys C-l
expect_key 1E61 term_keys a
expect_key 1E41 term_keys A
expect_key 0231 term_keys 1
expect_key 352F term_keys /
# A character beyond ASCII arrives as its UTF-8 bytes, a key each: C3h, then A9h.
expect_key 00A9 term_text "é"
term_wait_text "00C3"
# Esc alone: nothing follows it, so after the escape delay it is the Esc key.
expect_key 011B term_keys Escape
# Esc and then a key, typed a moment apart, are two keys; typed at once, Alt with the key.
expect_key 011B term_keys Escape
term_keys x
term_wait_text "Last key: 2D78"
term_expect_row 10 "297E 011B 2D78"
expect_key 2D00 term_keys Escape x

# Other terminals' bytes for the same keys.
expect_key 47E0 term_bytes 1b 5b 48          # xterm Home, ESC [ H
expect_key 4FE0 term_bytes 1b 5b 46          # xterm End, ESC [ F
expect_key 47E0 term_bytes 1b 4f 48          # xterm Home in application mode, ESC O H
expect_key 48E0 term_bytes 1b 4f 41          # Up in application mode, ESC O A
expect_key 47E0 term_bytes 1b 5b 37 7e       # rxvt Home, ESC [ 7 ~
expect_key 3B00 term_bytes 1b 5b 5b 41       # Linux console F1, ESC [ [ A
expect_key 8DE0 term_bytes 1b 5b 31 3b 35 41 # xterm Ctrl-Up, ESC [ 1 ; 5 A
# Keys sent together in one burst arrive one by one, in order.
term_keys Up Down F1 Enter
term_wait_text "48E0 50E0 3B00 1C0D"

term_keys F10
term_wait_exit 0
term_wait_text "kit_demo: ended by 4400"
term_pass
